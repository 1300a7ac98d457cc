# How the suites run over the Win32 layer: under Wine (the toolchain file's emulator), all
# in one fresh prefix per ctest run, since booting one takes some 13 s. The set-up makes it
# in a temporary folder and records where; the clean-up ends its processes and removes it.
# One test at a time uses it (RESOURCE_LOCK): the end-to-end tests end every process in it
# before and after theirs, so that Wine's desktop process runs on their own display.
set(KRINGELEI_WINE_PREFIX_RECORD ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
set(wine_run ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
add_test(NAME wine_prefix_boot COMMAND ${wine_run} --boot ${KRINGELEI_WINE_PREFIX_RECORD})
set_tests_properties(wine_prefix_boot PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
add_test(NAME wine_prefix_end COMMAND ${wine_run} --end ${KRINGELEI_WINE_PREFIX_RECORD})
set_tests_properties(wine_prefix_end PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 60)

# kringelei_layer_test(<target> <gui>): the test that runs the suite <target> under Wine, the
# GUI thread's suites and the others alike: in the shared prefix.
function(kringelei_layer_test target gui)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES
    LABELS inprocess
    TIMEOUT 300
    FIXTURES_REQUIRED wine_prefix
    RESOURCE_LOCK wine_prefix
    ENVIRONMENT KRINGELEI_WINE_PREFIX_RECORD=${KRINGELEI_WINE_PREFIX_RECORD})
endfunction()
