# How the suites run over the Qt layer: on Qt's offscreen platform, so that no display is
# needed.
set(KRINGELEI_QT_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false")

# kringelei_layer_test(<target> <gui>): the test that runs the suite <target> over this
# layer; <gui> is true for a suite that runs on the GUI thread.
function(kringelei_layer_test target gui)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS inprocess TIMEOUT 300)
  if(gui)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${KRINGELEI_QT_TEST_ENVIRONMENT}")
  endif()
endfunction()
