# The DOS build: real-mode .COM programs for a 386 or later, made by the
# machine's own g++ (-m16: 386 code that runs in real mode) and GNU ld with
# the runtime's linker script, then objcopy into a flat image. Debian needs
# g++-multilib for the C++ library's 32-bit headers.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_CXX_COMPILER_WORKS TRUE)
set(CMAKE_ASM_COMPILER_WORKS TRUE)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(TOOLS_DOS ON CACHE BOOL "The DOS build" FORCE)

# -mregparm=3: the first three arguments in registers, as 16-bit code
# without it pushes each as 32 bits; every part of the program, the
# runtime included, is built so (the runtime's assembly calls nothing that
# takes arguments). -mpreferred-stack-boundary=2: the stack kept to the
# 4-byte alignment that 386 code needs, not to 16 bytes, which made every
# call that passes arguments on the stack pad and realign it (750 bytes of
# MALDREK's code, 240 of BRANTOLE's).
set(tools_dos_flags "-m16 -march=i386 -mregparm=3 -mpreferred-stack-boundary=2 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics -nostdlib -ffunction-sections -fdata-sections")
# Given by the top CMakeLists.txt to every C++ compile, so that a build tree
# configured before a change of these flags takes the change too (a flag
# kept in the cache would stay as the first configure left it).
set(TOOLS_DOS_CXX_FLAGS "${tools_dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")

find_program(TOOLS_DOS_LD ld REQUIRED)
find_program(TOOLS_DOS_OBJCOPY objcopy REQUIRED)
# The runtime's linker scripts: com.ld for a .COM program, exe.ld for one
# whose image is too large for a .COM file; each target names its own with
# "-T" in its link flags (the top CMakeLists.txt).
set(TOOLS_DOS_SCRIPT_DIR ${CMAKE_CURRENT_LIST_DIR}/../dos_runtime)
set(CMAKE_CXX_LINK_EXECUTABLE
    "${TOOLS_DOS_LD} -m elf_i386 -L ${TOOLS_DOS_SCRIPT_DIR} <LINK_FLAGS> --gc-sections --no-check-sections -u _start -Map <TARGET>.map <OBJECTS> --start-group <LINK_LIBRARIES> --end-group -o <TARGET>")
