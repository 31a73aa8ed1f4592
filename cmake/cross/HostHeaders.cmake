# Header-only libraries of the build machine for the cross build. Only their own folders are
# staged on the include path: /usr/include itself would put the host's C library headers in
# front of the target's.
function(vkp_import_host_headers target)
  set(staged ${CMAKE_BINARY_DIR}/host-headers)
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS ${VKP_HOST_INCLUDE_DIR}/${folder})
      message(FATAL_ERROR "${VKP_HOST_INCLUDE_DIR}/${folder} is missing")
    endif()
    if(NOT EXISTS ${staged}/${folder})
      file(MAKE_DIRECTORY ${staged})
      file(CREATE_LINK ${VKP_HOST_INCLUDE_DIR}/${folder} ${staged}/${folder} SYMBOLIC)
    endif()
  endforeach()
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
  endif()
endfunction()

if(NOT VKP_HOST_INCLUDE_DIR)
  set(VKP_HOST_INCLUDE_DIR /usr/include)
endif()
