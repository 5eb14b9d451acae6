# One Wine prefix shared by the tests that run under Wine, set up before the
# first of them and its server stopped after the last. Tests that start Wine
# on a prefix that is not yet made, or while another start makes it or
# brings Wine's services up, can fail or hang; a fixture makes it once.
set(TOOLS_WINE_PREFIX_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../tests/support/wine_prefix.sh)

# tools_add_wine_fixture(<fixture> <prefix> [LABELS <label>...])
# Adds the tests <fixture>_start and <fixture>_stop: a test with the
# property FIXTURES_REQUIRED <fixture> finds the prefix made and one server
# running for the whole run. Where Wine is missing the start reports a skip
# and the tests themselves say why they cannot run.
function(tools_add_wine_fixture fixture prefix)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LABELS")
  add_test(NAME ${fixture}_start
           COMMAND sh ${TOOLS_WINE_PREFIX_SCRIPT} start ${prefix})
  add_test(NAME ${fixture}_stop
           COMMAND sh ${TOOLS_WINE_PREFIX_SCRIPT} stop ${prefix})
  # A new prefix takes some seconds, more on a busy machine.
  set_tests_properties(${fixture}_start PROPERTIES
                       FIXTURES_SETUP ${fixture} TIMEOUT 600 SKIP_RETURN_CODE 77)
  set_tests_properties(${fixture}_stop PROPERTIES
                       FIXTURES_CLEANUP ${fixture} TIMEOUT 120 SKIP_RETURN_CODE 77)
  if(arg_LABELS)
    set_tests_properties(${fixture}_start ${fixture}_stop PROPERTIES
                         LABELS "${arg_LABELS}")
  endif()
endfunction()

# tools_add_wine_prefix_target(<target> <prefix>)
# A target that makes the prefix at build time, for the steps of the build
# that run programs under Wine (test discovery): they then start on a made
# prefix, however many run at once.
function(tools_add_wine_prefix_target target prefix)
  add_custom_command(
    OUTPUT ${prefix}/system.reg
    COMMAND sh ${TOOLS_WINE_PREFIX_SCRIPT} boot ${prefix}
    DEPENDS ${TOOLS_WINE_PREFIX_SCRIPT}
    COMMENT "Making the Wine prefix ${prefix}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${prefix}/system.reg)
endfunction()
