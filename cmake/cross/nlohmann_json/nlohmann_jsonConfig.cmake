# nlohmann/json (header only) from the build machine, for the cross build.
include(${CMAKE_CURRENT_LIST_DIR}/../HostHeaders.cmake)
vkp_import_host_headers(nlohmann_json::nlohmann_json nlohmann)
