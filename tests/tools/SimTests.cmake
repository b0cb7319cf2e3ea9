# tests of zarnet-sim
if(TARGET zarnetsim)
  zarnet_add_test(test_zarnet_sim
    SOURCES test_sim_network.cpp test_sim_core.cpp test_sim_setup.cpp
    LIBS zarnetsim)
  target_compile_definitions(test_zarnet_sim PRIVATE ZARNET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
if(TARGET zarnet-sim)
  zarnet_add_test(test_zarnet_sim_program
    SOURCES test_sim_program.cpp
    LIBS Qt6::Core Qt6::Network)
  add_dependencies(test_zarnet_sim_program zarnet-sim)
endif()
