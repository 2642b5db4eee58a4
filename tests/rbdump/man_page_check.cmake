# The man page as man lays it out in 80 columns, with every groff warning on: a table or
# line wider than the page, or any other warning, fails the test.
# cmake -DGROFF=<groff> -DPAGE=<man page> -P man_page_check.cmake
execute_process(COMMAND ${GROFF} -t -man -Tutf8 -ww -rLL=80n ${PAGE}
                OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (exit ${result}):\n${warnings}")
endif()
