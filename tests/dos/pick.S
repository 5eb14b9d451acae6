# PICK.COM: copies to standard output the lines of its standard input that
# hold the text its command tail gives (PICK TEXT; the text ends at the
# first blank), each with its line end, as they came. Exit code 0.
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
        mov     %si, %bx                # the text's start
1:      lodsb
        cmp     $' ', %al
        je      2f
        cmp     $'\t', %al
        je      2f
        cmp     $'\r', %al
        jne     1b
2:      dec     %si
        sub     %bx, %si
        mov     %si, length
        mov     %bx, text

        # All of the input, up to the room there is.
        mov     $input, %dx
read:   mov     $input_end, %cx
        sub     %dx, %cx
        jz      3f
        push    %dx
        xor     %bx, %bx
        mov     $0x3f, %ah
        int     $0x21
        pop     %dx
        jc      3f
        test    %ax, %ax
        jz      3f
        add     %ax, %dx
        jmp     read
3:      mov     %dx, end

        push    %ds
        pop     %es
        mov     text, %bx
        mov     $input, %bp             # the line at hand
line:   cmp     end, %bp
        jae     done
        mov     %bp, %di                # the line's end, after its LF
        mov     end, %cx
        sub     %bp, %cx
        mov     $'\n', %al
        repne scasb
        mov     %di, next
        # Whether the text is in the line: each place it could start. An
        # empty text is in every line.
        cmpw    $0, length
        je      write
        mov     %bp, %ax
place:  mov     %ax, %dx
        add     length, %dx
        cmp     next, %dx
        ja      skipline
        mov     %ax, %di
        mov     %bx, %si
        mov     length, %cx
        repe cmpsb
        je      write
        inc     %ax
        jmp     place
write:  push    %bx
        mov     next, %cx
        sub     %bp, %cx
        mov     %bp, %dx
        mov     $1, %bx
        mov     $0x40, %ah
        int     $0x21
        pop     %bx
skipline:
        mov     next, %bp
        jmp     line
done:   mov     $0x4c00, %ax
        int     $0x21

        .bss
text:   .skip   2
length: .skip   2
end:    .skip   2
next:   .skip   2
input:  .skip   0x8000
input_end:
