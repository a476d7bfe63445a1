# Takes the store screenshots with the game itself: cmake -DPROGRAM=<mindloft> -DOUT=<dir> -P ...
# A cross build passes -DEMULATOR=<runner and its arguments> to run a program built for another
# machine.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
set(work "${OUT}.work")
file(REMOVE_RECURSE "${work}")

function(shoot name level first_shot)
  execute_process(
    COMMAND ${EMULATOR} "${PROGRAM}" --headless --level ${level} ${ARGN} --seed 3 --voice-seed 3
            --data-dir "${work}/${name}/data" --shots "${work}/${name}/shots"
    RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "screenshot ${name}: mindloft failed (${code}): ${err}")
  endif()
  file(GLOB found "${work}/${name}/shots/${first_shot}")
  list(LENGTH found n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "screenshot ${name}: expected one shot ${first_shot}, found ${n}")
  endif()
  file(COPY_FILE "${found}" "${OUT}/${name}.png")
endfunction()

# A level as the child first sees it, and level 1 just won.
shoot(level-1 1 "000-level_1-*.png" --frames 240)
shoot(level-7 7 "000-level_7-*.png" --frames 240)
shoot(level-1-solved 1 "*-popup-success.png" --autoplay)
file(REMOVE_RECURSE "${work}")
