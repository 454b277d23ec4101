#!/bin/sh
cd -- "$1" || exit 1
export GOOD_1='ok'
true