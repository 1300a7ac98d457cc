# How the suites run over the browser layer: each suite's page in headless Chromium
# (run_page_test.py), which serves the build's files and returns googletest's exit status.
# The suites that run the message loop themselves need the page's event loop while they
# wait: their main thread is built to suspend (Asyncify), which the programs never are.
# The driver needs Debian's python3-websocket, which belongs to the system's python3; one
# found earlier on the PATH may lack it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KRINGELEI_WEB_PYTHON ${Python3_EXECUTABLE})
foreach(candidate /usr/bin/python3 ${Python3_EXECUTABLE})
  execute_process(COMMAND ${candidate} -c "import websocket"
                  RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
  if(missing EQUAL 0)
    set(KRINGELEI_WEB_PYTHON ${candidate})
    break()
  endif()
endforeach()

# The cases the suites leave out in the browser.
set(KRINGELEI_LAYER_LEAVES_OUT NOT_IN_BROWSER)

# kringelei_layer_test(<target> <gui> <left-out cases>): the test that runs the suite
# <target> in the browser.
function(kringelei_layer_test target gui left_out)
  target_link_options(${target} PRIVATE
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=1048576
    "-sASYNCIFY_IMPORTS=['kringelei_page_wait']"
    -sEXIT_RUNTIME=1
    -sTOTAL_STACK=4194304)
  set(filter)
  if(left_out)
    list(JOIN left_out ":" left_out)
    set(filter --gtest_filter=-${left_out})
  endif()
  add_test(NAME ${target}
    COMMAND ${KRINGELEI_WEB_PYTHON} ${PROJECT_SOURCE_DIR}/tests/web/run_page_test.py
            --browser chromium $<TARGET_FILE:${target}> -- ${filter})
  set_tests_properties(${target} PROPERTIES LABELS "inprocess;web" TIMEOUT 600)
endfunction()
