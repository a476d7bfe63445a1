# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu against a sysroot made by
# scripts/arm64-sysroot; programs run through qemu-user (tests, discovery, build steps).
#   cmake --preset arm64      (MINDLOFT_ARM64_SYSROOT, or build/sysroot-arm64 by default)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

if(NOT MINDLOFT_ARM64_SYSROOT)
  if(DEFINED ENV{MINDLOFT_ARM64_SYSROOT})
    set(MINDLOFT_ARM64_SYSROOT "$ENV{MINDLOFT_ARM64_SYSROOT}")
  else()
    get_filename_component(MINDLOFT_ARM64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot-arm64"
                           ABSOLUTE)
  endif()
endif()
if(NOT EXISTS "${MINDLOFT_ARM64_SYSROOT}/usr/include/aarch64-linux-gnu")
  message(FATAL_ERROR "No arm64 sysroot at ${MINDLOFT_ARM64_SYSROOT}: make it with "
                      "scripts/arm64-sysroot ${MINDLOFT_ARM64_SYSROOT}")
endif()
# Try-compile projects read the toolchain file again; they need the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MINDLOFT_ARM64_SYSROOT)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_SYSROOT "${MINDLOFT_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${MINDLOFT_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${MINDLOFT_ARM64_SYSROOT}")

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${MINDLOFT_ARM64_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${MINDLOFT_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${MINDLOFT_ARM64_SYSROOT}/usr/share/pkgconfig")

# The JNI tests load the arm64 JVM of the sysroot; javac stays the build machine's own.
set(MINDLOFT_ARM64_JDK "${MINDLOFT_ARM64_SYSROOT}/usr/lib/jvm/java-17-openjdk-arm64")
set(JAVA_INCLUDE_PATH "${MINDLOFT_ARM64_JDK}/include" CACHE PATH "")
set(JAVA_INCLUDE_PATH2 "${MINDLOFT_ARM64_JDK}/include/linux" CACHE PATH "")
set(JAVA_AWT_INCLUDE_PATH "${MINDLOFT_ARM64_JDK}/include" CACHE PATH "")
set(JAVA_JVM_LIBRARY "${MINDLOFT_ARM64_JDK}/lib/server/libjvm.so" CACHE FILEPATH "")
