# RETURN.COM: ends with the exit code its command tail spells in decimal
# (RETURN 42 leaves errorlevel 42; the value is taken modulo 256), so that a
# test can set any errorlevel without a program of the suite.
        .code16
        .text
        .globl _start
_start:
        cld
        mov     $0x81, %si
        xor     %ch, %ch
        movb    0x80, %cl
        xor     %bx, %bx                # the value so far
next:   jcxz    done
        lodsb
        dec     %cx
        sub     $'0', %al
        jb      next                    # blanks before the number
        cmp     $9, %al
        ja      done
        xor     %ah, %ah
        imul    $10, %bx, %bx
        add     %ax, %bx
        jcxz    done
        cmpb    $'0', (%si)
        jb      done
        jmp     next
done:   mov     %bl, %al
        mov     $0x4c, %ah
        int     $0x21
