#!/bin/sh
cd -- "$1" || exit 1
export CTX_EMPTY=''
export CTX_NAME='it'\''s "quoted"'
echo "$CTX_NAME"