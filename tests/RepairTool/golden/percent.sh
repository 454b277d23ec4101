#!/bin/sh
cd -- "$1" || exit 1
export CTX_RATE='100% of %PATH%'
echo "$CTX_RATE"