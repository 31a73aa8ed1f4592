# CLI11 (header only) from the build machine, for the cross build.
include(${CMAKE_CURRENT_LIST_DIR}/../HostHeaders.cmake)
vkp_import_host_headers(CLI11::CLI11 CLI)
