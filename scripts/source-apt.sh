# Sourced by the scripts that build from Debian's source packages
# (build-qt-windows.sh, build-libs-windows.sh): an apt configuration of their
# own, so that the machine's apt configuration is left alone.
#
#   source_apt_config APT_DIR WHAT
#
# writes APT_DIR/apt.conf and APT_DIR/sources.list: a deb-src line for each
# Debian suite and mirror that this machine's own apt sources use (as apt
# reports them), for the main component; its own lists and cache. WHAT names
# what is fetched, for the message when no source is found (then it exits).
# The caller runs `apt-get update` with APT_CONFIG=APT_DIR/apt.conf.
source_apt_config() {
  apt_dir=$1
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
    "$apt_dir/state" "$apt_dir/sources.list.d" "$apt_dir/preferences.d"
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  apt-cache policy 2>/dev/null | awk -v codename="$codename" '
    $2 ~ /^https?:/ && $3 ~ ("^" codename "[-a-z]*/main$") {
      split($3, s, "/")
      printf "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n", $2, s[1]
    }' | sort -u >"$apt_dir/sources.list"
  if [ ! -s "$apt_dir/sources.list" ]; then
    echo "Found no Debian $codename source in this machine's apt configuration to fetch $2 from" >&2
    exit 1
  fi
  cat >"$apt_dir/apt.conf" <<EOC
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::Etc::Preferences "$apt_dir/preferences";
Dir::Etc::PreferencesParts "$apt_dir/preferences.d";
Dir::State "$apt_dir/state";
Dir::State::Lists "$apt_dir/lists";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt_dir/cache";
EOC
  if [ "$(id -u)" -eq 0 ]; then
    # Our own folders belong to root; apt's download user could not write them.
    echo 'APT::Sandbox::User "root";' >>"$apt_dir/apt.conf"
  fi
}
