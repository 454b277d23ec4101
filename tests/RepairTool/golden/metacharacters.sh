#!/bin/sh
cd -- "$1" || exit 1
export CTX_CELL='$(reboot) `id` ; | & > < * ? \ ! #'
echo "$CTX_CELL"