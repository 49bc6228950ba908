#!/usr/bin/env bash
# The generated bash completion offers what whiskerctl takes: commands, the setting names
# after `set`, and a setting's values where they are a fixed list.
#
#   completion_test.sh WHISKERCTL_BASH_COMPLETION
set -uo pipefail
source "$1"

failures=0
# expect "WORDS TYPED" "A WORD THE COMPLETION MUST OFFER" ["A WORD IT MUST NOT OFFER"]
expect() {
  local line=$1 wanted=$2 unwanted=${3:-}
  read -r -a COMP_WORDS <<<"$line"
  [[ "$line" == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _whiskerctl
  local offered=" ${COMPREPLY[*]} "
  if [[ "$offered" != *" $wanted "* ]]; then
    echo "FAIL: '$line<TAB>' does not offer '$wanted' (offers:$offered)"
    failures=$((failures + 1))
  fi
  if [[ -n "$unwanted" && "$offered" == *" $unwanted "* ]]; then
    echo "FAIL: '$line<TAB>' offers '$unwanted'"
    failures=$((failures + 1))
  fi
}

expect "whiskerctl " "set"
expect "whiskerctl pro" "profile" "set"
expect "whiskerctl set " "report-rate" "list"
expect "whiskerctl set rep" "report-rate" "dpi"
expect "whiskerctl set report-rate " "1000Hz" "report-rate"
expect "whiskerctl --simulate=x.json set wake-on-motion " "on"
expect "whiskerctl set sleep " "10" "on"
expect "whiskerctl profile " "switch"
expect "whiskerctl set report-rate 1000Hz --" "--help" "1000Hz"
exit $((failures > 0))
