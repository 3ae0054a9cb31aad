#!/usr/bin/env bash
# Rules of the source tree that the compiler cannot see: layers include only
# the layers below them, and a type is defined once. Prints each breach and
# fails when there is one.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${1:?usage: source_rules.sh <src folder>}
cd "$src" || exit 2
status=0

# DICOM files are read and received by the app's own code; DCMTK is a test
# peer and a benchmark baseline only.
dcmtk=$(grep -rn --include='*.h' --include='*.cpp' '^#include [<"]dcmtk/' . ../local_backend ../twain_worker 2>/dev/null)
if [ -n "$dcmtk" ]; then
  echo "DCMTK included by the app's code:"; echo "$dcmtk"; status=1
fi

# The scanner worker links nothing of the app: no Qt, no header of src/.
worker=$(grep -rnE --include='*.h' --include='*.cpp' \
  '^#include [<"](Q[A-Za-z]|qcoro/|src/|(core|domain|l10n|uikit|backend|data|presentation|app)/)' ../twain_worker 2>/dev/null)
if [ -n "$worker" ]; then
  echo "The scanner worker includes Qt or the app's code:"; echo "$worker"; status=1
fi

# layer: the layers above it, which it must not include.
declare -A above=(
  [core]="domain l10n uikit backend data presentation app"
  [domain]="l10n uikit backend data presentation app"
  [l10n]="domain uikit backend data presentation app"
  [backend]="domain l10n uikit data presentation app"
  [uikit]="backend data presentation app"
  [data]="l10n uikit presentation app"
  [presentation]="app"
)
for layer in "${!above[@]}"; do
  [ -d "$layer" ] || continue
  pattern=$(echo "${above[$layer]}" | sed 's/ /\\|/g')
  hits=$(grep -rn --include='*.h' --include='*.cpp' "^#include \"\\($pattern\\)/" "$layer")
  if [ -n "$hits" ]; then
    echo "Includes from $layer reach a layer above it:"; echo "$hits"; status=1
  fi
done

# One definition per name: a class, struct or enum defined at namespace level
# in two headers is a one-definition-rule breach once both are linked.
defs() {  # file:line:definition; forward declarations and specialisations left out
  grep -rnE --include='*.h' '^(class|struct|enum class|enum) [A-Z][A-Za-z0-9_]*( |$|\{)' . |
    grep -vE ':(class|struct|enum class|enum) [A-Za-z0-9_]+( *: *[A-Za-z0-9_:]+)? *;$'
}
dups=$(defs | sed -E 's/^[^:]*:[0-9]+:(class|struct|enum class|enum) ([A-Za-z0-9_]+).*/\2/' | sort | uniq -d)
for name in $dups; do
  echo "Type '$name' is defined more than once:"
  defs | grep -E ":(class|struct|enum class|enum) $name\b"
  status=1
done
# QCoro's headers are included by their class-style names (<QCoro/QCoroTask>).
lower=$(grep -rn --include='*.h' --include='*.cpp' '#include <qcoro/' .)
if [ -n "$lower" ]; then
  echo "QCoro included by its lower-case file names:"; echo "$lower"; status=1
fi
# A flow waits on a dialog through dialogEnd/runDialog, never on
# QDialog::finished alone: a dialog can go unanswered (its window closes, its
# page goes when the app locks, the session ends or the route is replaced),
# and a wait on its answer would then never end and keep the flow's frame.
waits=$(find . -name '*.cpp' -o -name '*.h' | grep -v '^./uikit/components/dialog_end.cpp$' | sort |
  xargs awk '/QDialog::finished/ && ($0 ~ /qCoro\(/ || prev ~ /qCoro\([^)]*$/) { print FILENAME ":" FNR ": " $0 }
             { prev = $0 }')
if [ -n "$waits" ]; then
  echo "A wait on QDialog::finished outside dialogEnd:"; echo "$waits"; status=1
fi
# Nor does a screen wait on an object's signal alone, without a time limit:
# the object (a state holder, a page's helper) can go without sending it, and
# the wait would never end and keep the flow's frame. It waits through
# signalOrGone, which ends when the object goes.
bare=$(grep -rnE --include='*.h' --include='*.cpp' 'qCoro\([^,]+, *&[A-Za-z_:]+\)' presentation uikit app/injection \
  2>/dev/null | grep -v '^uikit/components/dialog_end\.')
if [ -n "$bare" ]; then
  echo "A screen's wait on a signal alone, outside signalOrGone:"; echo "$bare"; status=1
fi
# The screens run no dialog on the stack with exec(): its nested event loop
# carries out the deleteLater of whatever an event in it ends (a timer, the app
# locking, the session ending, a route replaced), so the page can go inside
# it, delete the dialog (its child), and exec() return into the freed page.
# A dialog is opened on the heap and waited on with runDialog/runMessageBox.
stacked=$(grep -rnE --include='*.h' --include='*.cpp' '\b[A-Za-z_][A-Za-z0-9_]*\.exec\(\)' presentation 2>/dev/null)
if [ -n "$stacked" ]; then
  echo "A dialog run with exec() in the screens:"; echo "$stacked"; status=1
fi
# Nor a menu run at a position with exec(pos): the same nested loop, the page
# and the menu (its child) deleted in it. A menu is opened on the heap with
# popup(pos) and its items act through their triggered signal.
menus=$(grep -rnE --include='*.h' --include='*.cpp' '(\.|->|QMenu::)exec\([^)]' presentation 2>/dev/null)
if [ -n "$menus" ]; then
  echo "A menu run with exec(pos) in the screens:"; echo "$menus"; status=1
fi
# A painter that draws text takes its direction before the first text: a
# widget's painter starts in the application's direction, not the widget's, so
# a right-to-left widget of a left-to-right run (or the reverse) would lay its
# texts out backwards and put its leading alignment on the wrong side. A
# widget's painter takes layoutDirection(), a delegate's its option.direction.
undirected=$(find . -name '*.cpp' | sort | xargs perl -ne '
  if (/QPainter ([a-z]\w*)\((?!\))/ || /paint\(QPainter\* ([a-z]\w*), const QStyleOptionViewItem&/) {
    ($name, $at, $depth, $has) = ($1, "$ARGV:$.", 0, 0);
  }
  if (defined $name) {
    $has = 1 if /\b\Q$name\E(\.|->)setLayoutDirection\(/;
    if (!$has && /\b\Q$name\E(\.|->)drawText\(/) { print "$at: text drawn at line $. before the painter takes a direction\n"; undef $name; }
    if (defined $name) { my $o = () = /\{/g; my $c = () = /\}/g; $depth += $o - $c; undef $name if $depth < 0; }
  }
  if (eof) { undef $name; close ARGV; }')
if [ -n "$undirected" ]; then
  echo "A painter draws text in the application's direction instead of its widget's:"; echo "$undirected"; status=1
fi
# A test's wait has a limit that grows with the build's time factor (the
# sanitizers' slower code): it waits through waitUntil
# (tests/support/backend/run_task.h), or gives QTest::qWaitFor a limit made by
# safetyNet on the same line or the next, never raw milliseconds nor
# qWaitFor's own 5 s.
raw=$(find ../tests ../bench \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort | xargs awk '
  FNR == 1 && pending { print at; pending = 0 }
  pending { if ($0 !~ /safetyNet\(/) print at; pending = 0 }
  /(^|[^A-Za-z_])qWaitFor *\(/ { if ($0 ~ /safetyNet\(/) next; pending = 1; at = FILENAME ":" FNR ": " $0 }
  END { if (pending) print at }')
if [ -n "$raw" ]; then
  echo "A test's wait with a limit the time factor does not reach:"; echo "$raw"; status=1
fi
# So does every limit given to a signal spy's or a process's wait: a
# QSignalSpy's wait and a QProcess's waitForStarted, waitForReadyRead and
# waitForFinished take it from safetyNetMs (their own defaults, 5 s and 30 s,
# would not grow either). The names a file declares of those two types are
# the waits looked at; a future's or a thread's wait has no such limit.
spied=$(find ../tests ../bench \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort | xargs perl -e '
  sub slurp { open(my $f, "<", $_[0]) or return ""; local $/; my $t = <$f>; close $f; return $t; }
  sub names { my %n; my $t = shift; $n{$1} = 1 while $t =~ /\b(?:QSignalSpy|QProcess)\b\s*(?:>\s*)?[*&]?\s*(\w+)\s*[({;=,)]/g; return %n; }
  for my $file (@ARGV) {
    my $text = slurp($file);
    (my $header = $file) =~ s/\.cpp$/.h/;
    my %names = (names($text), $header ne $file ? names(slurp($header)) : ());
    my $line = 0;
    for (split /\n/, $text) {
      ++$line;
      while (/\b(\w+)\s*(?:\.|->)\s*(?:wait|waitForStarted|waitForReadyRead|waitForFinished)\s*\(/g) {
        if ($names{$1} && !/safetyNet/) { print "$file:$line: $_\n"; last; }
      }
    }
  }')
if [ -n "$spied" ]; then
  echo "A spy's or a process's wait with a limit the time factor does not reach:"; echo "$spied"; status=1
fi
# One spelling per Persian word and one Persian name of the app, as the list
# beside this script gives them ("کیو" alone, not inside a longer word; the
# Latin "Qiv" only inside a Persian text).
spellings=$(perl -CSD -e '
  my $list = shift;
  open(my $l, "<:utf8", $list) or die "no $list";
  my @rules;
  my @inPersian;
  while (<$l>) {
    chomp; next if /^#/ || !/\t/;
    my ($wrong, $right, $kind) = split /\t/;
    if (($kind // "") eq "persian") { push @inPersian, [$wrong, $right]; next; }
    push @rules, [$wrong, $right, ($kind // "") eq "word"];
  }
  for my $file (@ARGV) {
    # The import vocabulary is written in the folded form that headers and
    # cells are compared in (no half-spaces), as its own test holds it.
    next if $file =~ m{patients/import/import_vocabulary\.cpp$};
    open(my $f, "<:utf8", $file) or next;
    my $text = do { local $/; <$f> };
    my $n = 0;
    for my $line (split /\n/, $text) {
      ++$n;
      for my $r (@rules) {
        my $w = quotemeta($r->[0]) . ($r->[2] ? "(?![\\p{Arabic}\\x{200C}])" : "");
        print "$file:$n: \"$r->[0]\" is written \"$r->[1]\"\n" if $line =~ /(?<![\p{Arabic}\x{200C}])$w/;
      }
    }
    # A Latin word Persian writes otherwise, inside a quoted text (literals
    # that follow one another taken as one) that holds Persian letters.
    while ($text =~ /((?:\b(?:u8|u|U|L))?"(?:[^"\\\n]|\\.)*"(?:\s*(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")*)/g) {
      my ($quoted, $end) = ($1, pos($text));
      next unless $quoted =~ /\p{Arabic}/;
      for my $r (@inPersian) {
        next unless $quoted =~ /\b\Q$r->[0]\E\b/;
        my $at = 1 + (() = substr($text, 0, $end - length($quoted)) =~ /\n/g);
        print "$file:$at: \"$r->[0]\" in a Persian text is written \"$r->[1]\"\n";
      }
    }
  }' "$here/persian_spellings.txt" $(find . ../local_backend \( -name '*.cpp' -o -name '*.h' -o -name '*.json' \) | sort))
if [ -n "$spellings" ]; then
  echo "Persian words spelt otherwise than tests/rules/persian_spellings.txt says:"; echo "$spellings"; status=1
fi
exit $status
