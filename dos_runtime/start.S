# The start of a .COM program of the DOS build (runtime.h): the data
# segment, the stack, the zeroed data, the FPU, the constructors, main, the
# end.
        .code16
        .section .start, "ax"
        .globl  _start
_start:
        cld
        mov     %cs, %ax
        add     $_data_paragraphs, %ax
        # The 64 KB data segment must end below the top of the memory DOS
        # gave the program (PSP offset 2).
        mov     %cs:2, %dx
        sub     %ax, %dx
        cmp     $0x1000, %dx
        jb      no_memory
        mov     %ax, %ds
        mov     %ax, %es
        cli
        mov     %ax, %ss
        mov     $0xfffc, %esp
        sti
        movl    $0, %ebp
        # The zeroed data, then a mark on the free stack below the top
        # 256 bytes, by which StackPeak tells how deep it went.
        mov     $_bss_start, %di
        mov     $_bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        mov     $_bss_end, %di
        mov     $0xff00, %cx
        sub     %di, %cx
        mov     $0x5a, %al
        rep stosb
        mov     %cs, _program_segment
        mov     %ds, _data_segment
        fninit
        # Give DOS back what lies beyond the data segment, so that a child
        # program has it.
        mov     %ds, %bx
        mov     %cs, %dx
        sub     %dx, %bx
        add     $0x1000, %bx
        push    %es
        mov     %cs, %ax
        mov     %ax, %es
        mov     $0x4a, %ah
        int     $0x21
        pop     %es
        mov     $_init_array_start, %si
constructors:
        cmp     $_init_array_end, %si
        jae     run
        push    %si
        calll   *(%si)
        pop     %si
        add     $4, %si
        jmp     constructors
run:
        calll   main
        mov     $0x4c, %ah
        int     $0x21
no_memory:
        push    %cs
        pop     %ds
        mov     $message, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4c08, %ax
        int     $0x21
message:
        .ascii  "Not enough memory\r\n$"

        .bss
        .globl  _program_segment, _data_segment
_program_segment: .skip 2
_data_segment:    .skip 2
        .section .note.GNU-stack, "", @progbits
