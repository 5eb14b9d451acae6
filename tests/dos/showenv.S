# SHOWENV.COM: writes NAME=value and a line end to standard output for the
# environment string of the name its command tail gives (SHOWENV NAME), as
# the program inherited it; nothing when there is none. Exit code 0.
        .code16
        .text
        .globl _start
_start:
        cld
        mov     $0x81, %si              # the command tail
skip:   lodsb
        cmp     $' ', %al
        je      skip
        cmp     $'\t', %al
        je      skip
        dec     %si
        mov     %si, %bx                # the name's start
1:      lodsb
        cmp     $' ', %al
        je      2f
        cmp     $'\t', %al
        je      2f
        cmp     $'\r', %al
        jne     1b
2:      dec     %si
        mov     %si, %dx
        sub     %bx, %dx                # the name's length
        jz      done

        mov     0x2c, %ax               # the environment's segment
        mov     %ax, %es
        xor     %di, %di                # the string at hand
string: cmpb    $0, %es:(%di)
        je      done                    # the block's end
        mov     %bx, %si
        mov     %di, %bp
        mov     %dx, %cx
        repe cmpsb
        jne     next
        cmpb    $'=', %es:(%di)
        jne     next
        # Found: the string from its start to its NUL, then CR LF.
        mov     %bp, %di
        xor     %al, %al
        mov     $0xffff, %cx
        repne scasb
        mov     %di, %cx
        sub     %bp, %cx
        dec     %cx
        push    %ds
        push    %es
        pop     %ds
        mov     %bp, %dx
        mov     $1, %bx
        mov     $0x40, %ah
        int     $0x21
        pop     %ds
        mov     $crlf, %dx
        mov     $2, %cx
        mov     $1, %bx
        mov     $0x40, %ah
        int     $0x21
        jmp     done
next:   mov     %bp, %di                # on past this string's NUL
        xor     %al, %al
        mov     $0xffff, %cx
        repne scasb
        jmp     string
done:   mov     $0x4c00, %ax
        int     $0x21

crlf:   .ascii  "\r\n"
