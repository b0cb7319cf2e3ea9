# Each folder of src/ is one library, a layer. Its headers are reached as "<folder>/uName.h" through
# folders of links in the build tree: the public headers for whoever links the layer, every header
# for its own sources. So a target sees the headers of the layers it links and of no other layer,
# and a layer that may not use another cannot even include it.
#
# zarnet_layer(<target> [INTERNAL <header>...] | [HEADERS <header>...])
#   <target> is a library of the current source folder. Its public headers are the folder's headers
#   but the INTERNAL ones, or only the HEADERS named, when a folder holds more than one library.
function(zarnet_layer target)
  cmake_parse_arguments(ARG "" "" "INTERNAL;HEADERS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/public/${folder} ${root}/private)
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/private/${folder} SYMBOLIC)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS ARG_INTERNAL ARG_HEADERS)
    if(NOT header IN_LIST headers)
      message(FATAL_ERROR "${target}: no header ${header} in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  if(ARG_HEADERS)
    set(headers ${ARG_HEADERS})
  endif()
  foreach(header IN LISTS headers)
    if(NOT header IN_LIST ARG_INTERNAL)
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/public/${folder}/${header} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root}/public PRIVATE ${root}/private)
endfunction()

# A test, benchmark or fuzz harness of a layer's insides sees its internal headers too.
function(zarnet_layer_internals target)
  foreach(layer IN LISTS ARGN)
    target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/layers/${layer}/private)
  endforeach()
endfunction()
