/* An .EXE program for an image larger than a .COM file may be: the same
   image as com.ld's (image_sections.ld) behind a 32-byte EXE header without
   relocations. The header's code segment is FFF0h, 10h paragraphs below the
   image, which makes CS the program's own segment, and the image starts at
   100h of it as a .COM's does. The stack segment is the data segment, and
   DOS gives the program at least the memory up to that segment's end. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
  . = 0xE0;
  .header : {
    SHORT(0x5A4D)                          /* "MZ" */
    SHORT((_image_size + 0x20) % 512)      /* bytes in the last page */
    SHORT((_image_size + 0x20 + 511) / 512)  /* pages of the file */
    SHORT(0)                               /* relocations */
    SHORT(2)                               /* header paragraphs */
    SHORT(0x1000 - (_data_end + 15) / 16)  /* paragraphs needed after it */
    SHORT(0xFFFF)                          /* paragraphs wanted after it */
    SHORT((_data_load - 0x100) / 16)       /* SS, from the image's start */
    SHORT(0xFFFC)                          /* SP */
    SHORT(0)                               /* checksum */
    SHORT(0x0100)                          /* IP */
    SHORT(0xFFF0)                          /* CS, from the image's start */
    SHORT(0x001C)                          /* the relocations' offset */
    SHORT(0)                               /* overlay */
    . = 0x20;
  }
  INCLUDE image_sections.ld
}
ASSERT(_code_end <= 0x10000, "the code does not fit in 64 KB")
ASSERT(_bss_end <= 0xE000, "the data leave less than 8 KB of heap and stack")
