# SCREEN.COM: writes what the text screen shows to a file, one line per row
# with its trailing blanks cut, so that a test reads back what a batch file
# printed.  SCREEN [FILE] (SCREEN.TXT when no name is given).  Exit code 0, or
# 1 when the file could not be written.
        .code16
        .text
        .globl _start
_start:
        cld
        mov     $0x81, %si              # the command tail
        xor     %ch, %ch
        movb    0x80, %cl
        mov     $name, %di
skip:   jcxz    default
        lodsb
        dec     %cx
        cmp     $' ', %al
        je      skip
        cmp     $'\t', %al
        je      skip
        cmp     $'\r', %al
        je      default
copy:   stosb
        jcxz    named
        lodsb
        dec     %cx
        cmp     $' ', %al
        je      named
        cmp     $'\r', %al
        jne     copy
named:  movb    $0, (%di)
        jmp     create
default:
        mov     $fallback, %si          # DI still points at name
1:      lodsb
        stosb
        test    %al, %al
        jnz     1b

create: mov     $0x3c00, %ax
        xor     %cx, %cx
        mov     $name, %dx
        int     $0x21
        jc      failed
        mov     %ax, handle

        mov     $0x40, %ax              # the BIOS data area
        mov     %ax, %es
        movb    %es:0x84, %al           # rows less one (EGA and later)
        test    %al, %al
        jnz     1f
        mov     $24, %al
1:      inc     %al
        xor     %ah, %ah
        mov     %ax, rows
        mov     %es:0x4a, %ax           # columns
        mov     %ax, columns
        mov     %es:0x4e, %ax           # the shown page's offset
        mov     %ax, offset

        mov     $0xb800, %ax
        mov     %ax, %es
        mov     rows, %dx
row:    mov     offset, %si
        mov     $line, %di
        mov     columns, %cx
        mov     %di, %bx                # end of the line without blanks
cell:   movb    %es:(%si), %al
        add     $2, %si
        mov     %al, (%di)
        inc     %di
        cmp     $' ', %al
        je      1f
        test    %al, %al
        je      1f
        mov     %di, %bx
1:      loop    cell
        mov     %si, offset
        movw    $0x0a0d, (%bx)
        add     $2, %bx
        mov     %bx, %cx
        sub     $line, %cx
        push    %dx
        mov     $line, %dx
        push    %bx
        mov     handle, %bx
        mov     $0x40, %ah
        int     $0x21
        pop     %bx
        pop     %dx
        jc      failed
        dec     %dx
        jnz     row

        mov     handle, %bx
        mov     $0x3e, %ah
        int     $0x21
        jc      failed
        mov     $0x4c00, %ax
        int     $0x21
failed: mov     $0x4c01, %ax
        int     $0x21

fallback:
        .asciz  "SCREEN.TXT"

        .bss
handle: .skip   2
rows:   .skip   2
columns: .skip  2
offset: .skip   2
name:   .skip   130
line:   .skip   260
