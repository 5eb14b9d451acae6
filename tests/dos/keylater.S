# KEYLATER.COM: stays resident and puts one Enter into the BIOS keyboard
# buffer after N timer ticks (KEYLATER N; 18 when no number is given, about
# a second), so that a program waiting for a key on the console goes on in a
# run without a keyboard.
        .code16
        .text
        .globl _start
_start: jmp     install

ticks:  .word   18
next8:  .long   0

# The timer tick: the old handler first, then the count.
tick:   pushf
        lcall   *%cs:next8
        cmpw    $0, %cs:ticks
        je      2f
        decw    %cs:ticks
        jnz     2f
        push    %ax
        push    %bx
        push    %ds
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     0x1c, %bx               # the buffer's tail
        mov     %bx, %ax
        add     $2, %ax
        cmp     0x82, %ax               # the buffer's end
        jb      1f
        mov     0x80, %ax               # wrap to its start
1:      cmp     0x1a, %ax               # full: the head is next
        je      3f
        movw    $0x1c0d, (%bx)          # Enter: scan code 1Ch, character 0Dh
        mov     %ax, 0x1c
3:      pop     %ds
        pop     %bx
        pop     %ax
2:      iret

install:
        cld
        mov     $0x81, %si
        xor     %ch, %ch
        movb    0x80, %cl
        xor     %bx, %bx
        xor     %dx, %dx                # digits seen
number: jcxz    hook
        lodsb
        dec     %cx
        sub     $'0', %al
        jb      number
        cmp     $9, %al
        ja      hook
        xor     %ah, %ah
        imul    $10, %bx, %bx
        add     %ax, %bx
        inc     %dx
        jmp     number
hook:   test    %dx, %dx
        jz      1f
        mov     %bx, ticks
1:      mov     $0x3508, %ax
        int     $0x21
        mov     %bx, next8
        mov     %es, next8+2
        mov     $0x2508, %ax
        mov     $tick, %dx
        int     $0x21
        # Keep the PSP and the code up to here.
        mov     $install+15, %dx
        shr     $4, %dx
        mov     $0x3100, %ax
        int     $0x21
