#!/bin/sh
cd -- "$1" || exit 1
export CTX_IP_ADDRESS='10.0.0.1rm -rf ~'
echo $CTX_IP_ADDRESS