# Build step: puts the FIPS provider that scripts/fips-provider built (in PROVIDER) beside the
# crypto libraries (in DESTINATION) with the configuration the FIPS library loads. Without a
# provider, removes what an earlier build put there, so the FIPS library emulates the mode.
set(config ${DESTINATION}/openssl-fips.cnf)
set(module ${DESTINATION}/fips.so)
if(EXISTS ${PROVIDER}/provenance) # written last, when the provider is complete
  file(COPY_FILE ${PROVIDER}/fips.so ${module} ONLY_IF_DIFFERENT)
  file(READ ${PROVIDER}/fipsmodule.cnf FIPS_MODULE_SECTION)
  # Named without its directory: the FIPS library loads it from its own, wherever that is.
  set(FIPS_MODULE fips.so)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/openssl-fips.cnf.in ${config} @ONLY)
else()
  file(REMOVE ${config} ${module})
endif()
