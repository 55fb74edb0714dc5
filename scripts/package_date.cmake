# Read by CPack before it packs (CPACK_PROJECT_CONFIG_FILE): CPack's DEB generator dates every
# file of the package and every member of the .deb at SOURCE_DATE_EPOCH, set here to the source
# date (cmake/source_date.cmake) so that two builds of one commit give the same package.
include(${CPACK_MZ_SOURCE_DIR}/cmake/source_date.cmake)
mz_source_date_epoch(${CPACK_MZ_SOURCE_DIR} epoch)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
