#!/usr/bin/env bash
# The package's files, unpacked into a scratch root with dpkg -x, used as a
# user uses them: the unpacked brakvel-render finds the VST3 unpacked beside it
# and renders, and the host-level tests load the unpacked VST3 and LV2.
#   PackageExtracted.sh PACKAGE.deb HOST_TESTS LV2_HOST_TESTS PRESET_TESTS
set -euo pipefail
deb="$1" host_tests="$2" lv2_host_tests="$3" preset_tests="$4"

unpacked="$(mktemp -d "${TMPDIR:-/tmp}/brakvel-package.XXXXXX")"
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"
vst3="$unpacked/usr/lib/vst3/Brakvel.vst3"
lv2="$unpacked/usr/lib/lv2/Brakvel.lv2"

# the tool, with no --plugin and nothing in its environment, loads the unpacked bundle
version="$(env -u BRAKVEL_VST3_BUNDLE "$unpacked/usr/bin/brakvel-render" --version)"
echo "$version"
grep -qF "at $vst3" <<<"$version" || { echo "FAIL: the unpacked brakvel-render did not load $vst3" >&2; exit 1; }
env -u BRAKVEL_VST3_BUNDLE "$unpacked/usr/bin/brakvel-render" --quiet --demo "$unpacked/demo"
renders="$(find "$unpacked/demo" -name '*.wav' | wc -l)"
[ "$renders" -ge 5 ] || { echo "FAIL: the unpacked brakvel-render wrote $renders demo renders" >&2; exit 1; }

# the host-level tests, pointed at the unpacked bundles
export BRAKVEL_VST3_BUNDLE="$vst3" BRAKVEL_LV2_BUNDLE="$lv2"
"$host_tests" --gtest_filter='Factory.*:HostParameters.*:HostState.*:HostRender.*:HostBusLayouts.*' --gtest_brief=1
"$lv2_host_tests" --gtest_brief=1
"$preset_tests" --gtest_filter='FactoryPresets.EveryRouteRestoresEveryParameter' --gtest_brief=1
echo "package: the unpacked VST3 and LV2 load and render in the host tests; brakvel-render renders from $unpacked/usr/bin"
