; The program's start, as DOS enters a .COM file: cs = ds = es = ss = the program's segment (its
; PSP), ip = 100h, and all of conventional memory given to the program. In the 8086's own
; instructions until the processor is known:
;   1. the program's block shrunk to its image, its data and its 4000-byte stack (INT 21h 4Ah),
;      so that the pattern block and then the child get the rest of conventional memory;
;   2. the data zeroed and the stack put in place;
;   3. a 386 or later? The compiled code is 32-bit code run in a 16-bit segment. Below a 386 the
;      program plays no music and only runs data002.dat, as after any failed step;
;   4. the constructors of the static objects, then the main sequence, then the exit (0).
; Also here: the child's start for the C++ side (ExecuteProgram), which must keep the stack
; pointer itself, since DOS may change every register.

bits 16

extern DosMain
extern __bss_start, __bss_end, __stack_top, __memory_paragraphs
extern __init_array_start, __init_array_end
global start, ExecuteProgram

section .start

start:
    mov sp, __stack_top
    mov bx, __memory_paragraphs
    mov ah, 0x4A                    ; es = the program's segment
    int 0x21
    jc .exit
    mov di, __bss_start
    mov cx, __bss_end
    sub cx, di
    xor al, al
    cld
    rep stosb
    call is_386
    jc .no_music
    mov esp, __stack_top            ; the upper half of esp must be clear for 32-bit code
    mov si, __init_array_start
.constructors:
    cmp si, __init_array_end
    jae .main
    push si
    call dword [si]
    pop si
    add si, 4
    jmp .constructors
.main:
    call dword DosMain              ; ends the program itself
.exit:
    mov ax, 0x4C00
    int 0x21

.no_music:
    mov dx, child_file
    mov bx, child_parameters
    mov [child_parameters + 4], cs
    mov [child_parameters + 8], cs
    mov [child_parameters + 12], cs
    call exec
    jmp .exit

; Carry set below a 386. An 8086 keeps flags bits 12..15 set; a 286 in real mode keeps bits
; 12..14 clear; a 386 lets them be set and cleared.
is_386:
    pushf
    pop ax
    mov cx, ax
    and ax, 0x0FFF
    push ax
    popf
    pushf
    pop ax
    and ax, 0xF000
    cmp ax, 0xF000
    je .older
    mov ax, cx
    or ax, 0x7000
    push ax
    popf
    pushf
    pop ax
    push cx
    popf
    test ax, 0x7000
    jz .older
    clc
    ret
.older:
    stc
    ret

; INT 21h 4B00h with ds:dx the program's path and es:bx its parameter block; ax = DOS's error
; code, or 0. Every register but ax may change.
exec:
    push bp
    mov [cs:exec_sp], sp
    mov ax, 0x4B00
    int 0x21
    cli
    mov bp, cs
    mov ss, bp
    mov sp, [cs:exec_sp]
    sti
    mov ds, bp
    mov es, bp
    cld
    jc .failed
    xor ax, ax
.failed:
    pop bp
    ret

section .text

; uint16_t ExecuteProgram(const char* path, const void* parameterBlock), called from 32-bit code:
; the return address and each argument take four bytes.
ExecuteProgram:
    push ebx
    push esi
    push edi
    push ebp
    movzx edx, word [esp + 20]
    movzx ebx, word [esp + 24]
    mov [cs:exec_esp_high], esp
    xor eax, eax                    ; the child inherits the registers' upper halves: clear ones
    xor ecx, ecx
    xor esi, esi
    xor edi, edi
    movzx ebp, bp
    call exec
    mov esp, [cs:exec_esp_high]
    movzx eax, ax
    pop ebp
    pop edi
    pop esi
    pop ebx
    o32 ret

section .data
child_file: db "data002.dat", 0
child_tail: db 0, 0x0D
align 2
child_parameters:
    dw 0                            ; the environment: a copy of the program's own
    dw child_tail, 0                ; the command tail (segment filled in)
    dw blank_fcb, 0                 ; two file control blocks
    dw blank_fcb, 0
blank_fcb: db 0, "           ", 0, 0, 0, 0

section .bss
exec_sp: resw 1
alignb 4
exec_esp_high: resd 1

section .note.GNU-stack noalloc noexec nowrite progbits
