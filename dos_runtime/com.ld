/* One .COM image: the code from 100h in the program's segment, then the
   data (read-only data, data, constructors) linked at 0 in the segment that
   follows the code, the zeroed data after it. start.S computes that segment
   from _data_paragraphs. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.start)) *(.text .text.*) }
  _code_end = .;
  . = ALIGN(16);
  _data_load = .;
  _data_paragraphs = _data_load / 16;
  .data 0 : AT(_data_load) {
    /* Offset 0 of the data segment is the null pointer: nothing lives
       there. */
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    _init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array .ctors))
    _init_array_end = .;
    . = ALIGN(2);
  }
  _data_end = .;
  .bss (NOLOAD) : {
    _bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    _bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame) *(.eh_frame_hdr) *(.comment) *(.note .note.*)
                *(.fini_array .fini_array.* .dtors) }
}
ASSERT(_code_end <= 0x10000, "the code does not fit in 64 KB")
ASSERT(_bss_end <= 0xE000, "the data leave less than 8 KB of heap and stack")
