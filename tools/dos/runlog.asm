; RUNLOG.COM, the recorder of the DOS demo and tests: it runs TROMBULA.COM as its child and records
; around it.
; Appended to RUN.LOG, one line each, just before the launcher starts and right after it ends:
;   before <BIOS ticks> <largest free block, paragraphs>
;   after <BIOS ticks> <largest free block> <the launcher's exit code>
; While the launcher (and its child) runs, what goes to the screen through the video BIOS's
; teletype and DOS's character output is kept, with a form feed (0Ch) for each clearing of the
; screen (a scroll of the whole window, or a mode set), and appended to SCREEN.LOG at the end.
; It waits 1.5 s (27 BIOS ticks) before it starts the launcher, while DOSBox's sound output
; settles, and stays 3 s after it, so that a recording shows what follows the launcher.

bits 16
org 0x100

BUFFER_BYTES equ 8192

start:
    mov sp, stack_top
    mov bx, stack_top + 15
    mov cl, 4
    shr bx, cl
    mov ah, 0x4A
    int 0x21

    mov ax, 0x3510
    int 0x21
    mov [old_int10], bx
    mov [old_int10 + 2], es
    mov ax, 0x3521
    int 0x21
    mov [old_int21], bx
    mov [old_int21 + 2], es
    push cs
    pop es
    call linger

    mov si, before_word
    call log_line_start
    mov ax, 0x2510
    mov dx, int10_hook
    int 0x21
    mov ax, 0x2521
    mov dx, int21_hook
    int 0x21

    mov [parameters + 4], cs
    mov [parameters + 8], cs
    mov [parameters + 12], cs
    mov [saved_sp], sp
    mov ax, 0x4B00
    mov dx, launcher
    mov bx, parameters
    int 0x21
    cli
    mov ax, cs
    mov ss, ax
    mov sp, [cs:saved_sp]
    sti
    mov ds, ax
    mov es, ax
    cld
    mov byte [exit_code], 0xFF
    jc .unhook
    mov ah, 0x4D
    int 0x21
    mov [exit_code], al

.unhook:
    push ds
    mov ax, 0x2510
    lds dx, [old_int10]
    int 0x21
    pop ds
    push ds
    mov ax, 0x2521
    lds dx, [cs:old_int21]
    int 0x21
    pop ds

    mov si, after_word
    call log_line_start

    mov dx, screen_name
    call open_for_append
    jc .exit
    mov bx, ax
    mov ah, 0x40
    mov cx, [buffer_used]
    mov dx, buffer
    int 0x21
    mov ah, 0x3E
    int 0x21
.exit:
    call linger
    call linger
    mov ax, 0x4C00
    int 0x21

; Waits 27 BIOS ticks (1.5 s).
linger:
    call bios_ticks
    add ax, 27
    mov bx, ax
.tick:
    call bios_ticks
    cmp ax, bx
    jne .tick
    ret

; Appends "<word> <ticks> <free>[ <exit code>]" and a line end to RUN.LOG; the exit code only
; after the launcher has run (the after line).
log_line_start:
    mov di, text
.copy:
    lodsb
    test al, al
    jz .number
    stosb
    jmp .copy
.number:
    call bios_ticks
    call write_decimal
    mov al, ' '
    stosb
    call largest_free_block
    xor dx, dx
    call write_decimal
    cmp byte [logged_before], 0
    je .line_end
    mov al, ' '
    stosb
    xor ah, ah
    mov al, [exit_code]
    xor dx, dx
    call write_decimal
.line_end:
    mov byte [logged_before], 1
    mov ax, 0x0A0D
    stosw
    mov dx, run_name
    call open_for_append
    jc .done
    mov bx, ax
    mov cx, di
    sub cx, text
    mov dx, text
    mov ah, 0x40
    int 0x21
    mov ah, 0x3E
    int 0x21
.done:
    ret

; ax := a handle to the file named at ds:dx, at its end (created when missing); carry on failure.
open_for_append:
    push dx
    mov ax, 0x3D01
    int 0x21
    pop dx
    jnc .at_end
    mov ah, 0x3C
    xor cx, cx
    int 0x21
    jc .failed
.at_end:
    push ax
    mov bx, ax
    mov ax, 0x4202
    xor cx, cx
    xor dx, dx
    int 0x21
    pop ax
    clc
.failed:
    ret

; al appended to the buffer (while there is room). Keeps every register.
keep_byte:
    push bx
    mov bx, [cs:buffer_used]
    cmp bx, BUFFER_BYTES
    jae .full
    mov [cs:buffer + bx], al
    inc word [cs:buffer_used]
.full:
    pop bx
    ret

int10_hook:
    pushf
    push ax
    cmp ah, 0x0E
    je .character
    cmp ah, 0x00                    ; a mode set clears the screen
    je .clear
    cmp ah, 0x06                    ; scroll up by 0 rows: the window cleared
    jne .chain
    test al, al
    jnz .chain
.clear:
    mov al, 0x0C
.character:
    call keep_byte
.chain:
    pop ax
    popf
    jmp far [cs:old_int10]

int21_hook:
    pushf
    push ax
    push bx
    push cx
    push si
    cmp ah, 0x02
    je .dl
    cmp ah, 0x06
    jne .not_06
    cmp dl, 0xFF                    ; 06h with dl = FFh reads a key
    jne .dl
    jmp .chain
.not_06:
    cmp ah, 0x09
    je .dollar
    cmp ah, 0x40
    jne .chain
    cmp bx, 1
    je .bytes
    cmp bx, 2
    jne .chain
.bytes:
    mov si, dx
.byte:
    jcxz .chain
    mov al, [si]
    call keep_byte
    inc si
    dec cx
    jmp .byte
.dollar:
    mov si, dx
.next:
    mov al, [si]
    cmp al, '$'
    je .chain
    call keep_byte
    inc si
    jmp .next
.dl:
    mov al, dl
    call keep_byte
.chain:
    pop si
    pop cx
    pop bx
    pop ax
    popf
    jmp far [cs:old_int21]

%include "decimal.inc"

launcher: db "TROMBULA.COM", 0
run_name: db "RUN.LOG", 0
screen_name: db "SCREEN.LOG", 0
before_word: db "before ", 0
after_word: db "after ", 0
tail: db 0, 0x0D
align 2
parameters:
    dw 0
    dw tail, 0
    dw blank_fcb, 0
    dw blank_fcb, 0
blank_fcb: db 0, "           ", 0, 0, 0, 0
buffer_used: dw 0
logged_before: db 0
exit_code: db 0

section .bss
old_int10: resd 1
old_int21: resd 1
saved_sp: resw 1
text: resb 64
buffer: resb BUFFER_BYTES
stack: resb 512
stack_top:
