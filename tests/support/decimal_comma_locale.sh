#!/bin/sh
# decimal_comma_locale.sh make DIR | run DIR COMMAND [ARG...] | remove DIR
#
# A German locale (de_DE.UTF-8, decimal comma) made at test time with
# localedef into DIR, so that the suites can run under it on any machine,
# whatever locales it has installed.
#   make    makes DIR/de_DE.UTF-8 and checks that its decimal point is ','.
#   run     runs COMMAND with LC_ALL=de_DE.UTF-8 and LOCPATH=DIR, and with
#           OSTREL_TEST_DECIMAL_COMMA=1, which makes a test program fail
#           when it did not get the decimal comma.
#   remove  removes DIR.
# Without the locale, make and run fail under OSTREL_REQUIRE_TOOLS=1 (as
# ./test.sh and CI set it) and are skipped (exit 77) otherwise.
set -u
action=$1
dir=$2
shift 2
locale_name=de_DE.UTF-8

unavailable() {
  echo "$1"
  case ${OSTREL_REQUIRE_TOOLS:-} in
    "" | 0) exit 77 ;;
    *) echo "OSTREL_REQUIRE_TOOLS asks for it"; exit 1 ;;
  esac
}

decimal_point() {
  LOCPATH=$dir LC_ALL=$locale_name locale decimal_point 2>/dev/null
}

case $action in
  make)
    command -v localedef >/dev/null 2>&1 || unavailable "localedef is missing"
    command -v locale >/dev/null 2>&1 || unavailable "locale is missing"
    [ -f /usr/share/i18n/locales/de_DE ] ||
      unavailable "localedef is missing the source of de_DE (Debian package locales)"
    rm -rf "$dir"
    mkdir -p "$dir" || exit 1
    # -c: warnings of the locale sources do not stop the output.
    localedef -c -i de_DE -f UTF-8 "$dir/$locale_name" || true
    point=$(decimal_point)
    [ "$point" = "," ] || unavailable "localedef could not make $locale_name in $dir (decimal point '$point')"
    echo "made $locale_name in $dir"
    ;;
  run)
    point=$(decimal_point)
    [ "$point" = "," ] || unavailable "no $locale_name in $dir: localedef could not make it"
    LOCPATH=$dir LC_ALL=$locale_name OSTREL_TEST_DECIMAL_COMMA=1 exec "$@"
    ;;
  remove)
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 make DIR | run DIR COMMAND [ARG...] | remove DIR"
    exit 2
    ;;
esac
