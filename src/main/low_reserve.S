/* The low 2 GB of the address space, kept for Windows code. Writable only
   because loaders zero the tail of the ELF header page that shares this
   segment; the virtual-memory manager maps it inaccessible at start-up. */
    .section .qin_low_reserve,"aw",@nobits
    .globl qin_low_reserve_start
qin_low_reserve_start:
    .skip 0x80000000 - 0x11000
    .globl qin_low_reserve_end
qin_low_reserve_end:
    .section .note.GNU-stack,"",@progbits
