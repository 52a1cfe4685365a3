# Every runtime executable (the runtime itself and its test programs) keeps
# the low 2 GB free for Windows code: it is linked at 0x80000000 and carries
# a zero-fill segment over 0x00011000-0x80000000, so the dynamic loader, libc,
# the stack, malloc and shared libraries all land above 2 GB, natively and
# under qemu (whose guest mmaps otherwise start at 0x40000000). The ELF
# headers take the page at 0x00010000: loaders expect them at the start of
# the lowest segment.
set(QIN_LOW_RESERVE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../src/main/low_reserve.S)

function(qin_use_runtime_layout target)
    target_sources(${target} PRIVATE ${QIN_LOW_RESERVE_SOURCE})
    target_link_options(${target} PRIVATE
        -no-pie
        -Wl,--section-start=.qin_low_reserve=0x11000
        -Wl,-Ttext-segment=0x80000000)
endfunction()
