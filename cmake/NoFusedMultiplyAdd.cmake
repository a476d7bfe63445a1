# mindloft_check_no_fused_multiply_add(TARGET): the build fails when the built TARGET holds a
# fused multiply-add instruction. Physics has to round every product on its own on every machine,
# or a replay plays differently on a phone than on the desktop it was recorded on. The check
# disassembles the library with the toolchain's objdump; targets without one (the browser) skip.
set(MINDLOFT_FMA_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_no_fma.cmake)

function(mindloft_check_no_fused_multiply_add target)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    # Scalar fmadd/fmsub/fnmadd/fnmsub and the vector fmla/fmls (by element too).
    set(pattern "[[:space:]](fn?madd|fn?msub|fml[as])[[:space:]]")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(pattern "[[:space:]]v?fn?m(add|sub|addsub|subadd)[0-9]{3}[ps][sdh][[:space:]]")
  else()
    message(STATUS "No fused multiply-add check of ${target} on ${CMAKE_SYSTEM_PROCESSOR}")
    return()
  endif()
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "objdump is needed to check ${target} for fused multiply-add")
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.no-fma)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:${target}>
            "-DPATTERN=${pattern}" -DSTAMP=${stamp} -P ${MINDLOFT_FMA_SCRIPT}
    DEPENDS ${target} ${MINDLOFT_FMA_SCRIPT}
    COMMENT "Checking ${target} for fused multiply-add"
    VERBATIM)
  add_custom_target(${target}_no_fma ALL DEPENDS ${stamp})
endfunction()
