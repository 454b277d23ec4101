# Sourced by the benchmark scripts: a root for the whole product with no modem, as a user runs it.
# product_root BUILD ROOT: the service's settings (emulated devices on, logging on) and its install
# folder under ROOT, with the service program of BUILD.
product_root() {
  local build=$1 root=$2
  local reg="$build/bin/lunetra-reg"
  "$reg" set machine 'Software\Lunetra\Lunetra Internet' EmulationEnabled dword 1 >/dev/null
  "$reg" set machine 'Software\Lunetra\Lunetra Internet' LogEnabled dword 1 >/dev/null
  mkdir -p "$root/install"
  "$reg" set machine 'Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovik Lunetra Internet' \
    InstallLocation sz "$root/install/" >/dev/null
  for file in LunetraInternetService LunetraInternetService.version; do
    ln -s "$build/bin/$file" "$root/install/$file"
  done
}
