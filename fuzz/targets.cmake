# Included at the end of the top-level list by cmake/fuzzing.cmake.
# One libFuzzer executable per target. Each links the whole core, built with the
# same coverage and sanitizers, so a fault anywhere under the target stops the run.
set(ORVEX_FUZZ_TARGETS http_request_fuzz settings_fuzz json_string_fuzz page_feed_fuzz
  png_encode_fuzz bridge_serving_fuzz)

foreach(target IN LISTS ORVEX_FUZZ_TARGETS)
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
  target_link_libraries(${target} PRIVATE orvex_core)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  orvex_warnings(${target})
endforeach()

add_custom_target(fuzz_targets DEPENDS ${ORVEX_FUZZ_TARGETS})
