#!/bin/sh
# Stands in for the PPTP helper: records its arguments, one per NUL-terminated field.
printf '%s\0' "$@" > "${FAKE_PPPD_DIR:?}/pptp-args"
