/* A .COM program: the image alone, loaded by DOS at 100h of the program's
   segment (image_sections.ld). */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
  INCLUDE image_sections.ld
}
ASSERT(_code_end <= 0x10000, "the code does not fit in 64 KB")
ASSERT(_bss_end <= 0xE000, "the data leave less than 8 KB of heap and stack")
ASSERT(_image_size <= 0xFF00,
       "the image does not fit a .COM file: link the program as an .EXE")
