# cmake -DOBJDUMP=... -DLIBRARY=... -DPATTERN=... -DSTAMP=... -P check_no_fma.cmake
# Fails, naming the first few, when LIBRARY's code holds an instruction matching PATTERN;
# writes STAMP when it holds none.
file(REMOVE ${STAMP})
execute_process(
  COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
  COMMAND grep -E -c "${PATTERN}"
  OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULTS_VARIABLE results)
list(GET results 0 objdump_status)
if(NOT objdump_status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${LIBRARY}")
endif()
if(count GREATER 0)
  execute_process(
    COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
    COMMAND grep -E -m 5 "${PATTERN}"
    OUTPUT_VARIABLE first)
  message(FATAL_ERROR "${LIBRARY} holds ${count} fused multiply-add instructions, "
                      "so its physics would differ from other machines':\n${first}")
endif()
file(WRITE ${STAMP} "no fused multiply-add\n")
