/* The sections of a program's image, as com.ld and exe.ld lay it out: the
   code from 100h in the program's segment, then the data (read-only data,
   data, constructors) linked at 0 in the segment that follows the code, the
   zeroed data after it. start.S computes that segment from
   _data_paragraphs. */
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
  /* The image's size, from the code's first byte to the data's last. */
  _image_size = _data_load - 0x100 + _data_end;
