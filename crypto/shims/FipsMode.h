/* FIPS mode and the version text: the part of the shim that differs between its builds. */
#pragma once

int zel_shim_fips_mode(void);
int zel_shim_fips_mode_set(int on);
const char* zel_shim_version_text(void);
