# Writes the service worker of the web pages, SITE/sw.js, from TEMPLATE: the
# list of every other file of the site with its SHA-256, and a version made of
# the hash of that list, which names the worker's cache.
#
#   cmake -DSITE=build-web/site -DTEMPLATE=web/sw.js.in -P write_service_worker.cmake
if(NOT IS_DIRECTORY "${SITE}" OR NOT EXISTS "${TEMPLATE}")
  message(FATAL_ERROR "usage: cmake -DSITE=FOLDER -DTEMPLATE=FILE -P write_service_worker.cmake")
endif()
file(GLOB files LIST_DIRECTORIES false RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(BLOKZAP_SITE_FILES "")
foreach(name IN LISTS files)
  file(SHA256 "${SITE}/${name}" hash)
  string(APPEND BLOKZAP_SITE_FILES "  '${name}': '${hash}',\n")
endforeach()
string(SHA256 version "${BLOKZAP_SITE_FILES}")
string(SUBSTRING "${version}" 0 16 BLOKZAP_SITE_VERSION)
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
