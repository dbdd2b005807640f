# The worker pool, the threaded orbit walk, row ranking, unranking and
# moment pairing under ThreadSanitizer: the core with the pool, orbit, rank
# and pairing tests built with
# -fsanitize=thread as `tsan`, run by ctest in the full tier.
if(HOMPOLY_TESTS AND HOMPOLY_FULL_TESTS)
  set(HOMPOLY_TSAN -g -O1 -fsanitize=thread -fno-omit-frame-pointer)
  add_executable(tsan ${HOMPOLY_CORE_SOURCES}
                      ${PROJECT_SOURCE_DIR}/core/tests/orbits_test.cpp
                      ${PROJECT_SOURCE_DIR}/core/tests/rank_test.cpp
                      ${PROJECT_SOURCE_DIR}/core/tests/pairing_test.cpp
                      ${PROJECT_SOURCE_DIR}/core/tests/workers_test.cpp)
  target_include_directories(tsan PRIVATE ${PROJECT_SOURCE_DIR}/core/include ${PROJECT_SOURCE_DIR}/core/tests)
  target_compile_options(tsan PRIVATE ${HOMPOLY_WARNINGS} ${HOMPOLY_TSAN})
  target_link_options(tsan PRIVATE -fsanitize=thread)
  target_link_libraries(tsan PRIVATE GTest::gtest_main)
  set_target_properties(tsan PROPERTIES EXPORT_COMPILE_COMMANDS OFF)
  add_test(NAME tsan COMMAND tsan --gtest_filter=WorkerThreads.NoTask*:OrbitMeans.SameBits*:OrbitSpread.SameBits*:OrbitMeans.Interruption*:OrbitMeans.ExactIntegerMeans*:RankRowsThreaded.*:Unrank.TheFirstBadRank*:MomentPairingThreaded.*)
  set_tests_properties(tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
endif()
