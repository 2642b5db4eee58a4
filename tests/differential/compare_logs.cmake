# Runs the log program of each filter build (FAST, BYTEWISE) into WORK and fails unless both
# complete and their logs are equal byte for byte; on a difference it shows the first lines
# of the diff.
foreach(build FAST BYTEWISE)
  set(log_${build} ${WORK}/differential_${build}.log)
  execute_process(COMMAND ${${build}} ${log_${build}} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${${build}} failed (${result})")
  endif()
  file(SIZE ${log_${build}} size)
  if(size EQUAL 0)
    message(FATAL_ERROR "${${build}} wrote an empty log")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${log_FAST} ${log_BYTEWISE}
                RESULT_VARIABLE differ)
if(differ)
  find_program(DIFF_PROGRAM diff)
  set(shown "")
  if(DIFF_PROGRAM)
    execute_process(COMMAND ${DIFF_PROGRAM} -u ${log_BYTEWISE} ${log_FAST} OUTPUT_VARIABLE shown)
    string(SUBSTRING "${shown}" 0 6000 shown)
  endif()
  message(FATAL_ERROR "the bulk-fetch filter's log differs from the byte-at-a-time one:\n${shown}")
endif()
message(STATUS "logs equal: ${log_FAST}")
