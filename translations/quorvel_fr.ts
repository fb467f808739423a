<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>alarms</name>
    <message>
        <source>Threshold timediff01: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Threshold timediff12: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Threshold timediff23: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Threshold timediff34: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>alarmwatch</name>
    <message>
        <source>Quorvel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 new alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 new alarms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updated </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 late · %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh every %1 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use each test&apos;s own thresholds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quorvel - 1 new alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quorvel - %1 new alarms</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>board</name>
    <message>
        <source>Request → stage 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stage 1 → stage 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stage 2 → stage 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stage 3 → stage 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not updated since </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updated </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Order</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tube</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No late test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the first run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quorvel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>can&apos;t connect (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>cmdline</name>
    <message>
        <source>%1: %2
Try &apos;%1 --help&apos;.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(optional) </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: %1 [OPTION]
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>       %1 COMMAND [OPTION]...
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Options:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Commands:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&apos;%1 COMMAND --help&apos; describes a command&apos;s options.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Qt&apos;s display options (-platform, -style, ...) are passed to the window.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watches the turnaround times of laboratory tests. Without options, opens the window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>show this help and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>show the version and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes the date range report as CSV, with the stored connection settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>first day of the range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>last day of the range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>instead of --from and --to, a range ending today (workstation calendar): today, yesterday, last-7-days, last-30-days, this-month (from its first day), last-month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>one row per hour of stage 0 (default), per test code, per day, or per bin of the global TAT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>add the columns Δ Median, Δ 90th pct and Δ Within target against the period of equal length just before</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>also draw the chart of the view into FILE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write to FILE.csv instead of the standard output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(--from DD/MM/YYYY --to DD/MM/YYYY | --range NAME)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes the current alarm list as CSV, with the stored thresholds and connection settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the late tests full screen for the bench (needs a display; Escape ends it), with the stored alarm and connection settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: %1

%2

Options:
%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; takes no value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; needs a value (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>columns</name>
    <message>
        <source>Table %1 does not exist on %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Column %1 is missing from %2: its values cannot be shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Columns %1 are missing from %2: their values cannot be shown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>commandrun</name>
    <message>
        <source>quorvel %1: %2
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>can&apos;t connect (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>can&apos;t write the standard output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>can&apos;t write %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>connect</name>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>connection</name>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ctimefilter</name>
    <message>
        <source>Define duration range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter (hide out of range rows if checked)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&gt;=</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;=</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>dataout</name>
    <message>
        <source>Exporting rows...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting %1 rows...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the rows to export failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t write </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t print to </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG images (*.png);;SVG drawings (*.svg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export chart...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>dialogs</name>
    <message>
        <source>a duration takes hours from 0 to 100000 and minutes and seconds from 0 to 59 (at most 100000:00:00).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not allowed for the %3; %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2:%3:%4 is too long; %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration range - </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower bound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper bound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The minimum %1 is above the maximum %2: no duration can be in this range. Give a minimum at most the maximum.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To date</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>gridedit</name>
    <message>
        <source>The selection spans %1 rows: at most %2 rows are copied. Export (Ctrl+S) writes the whole table.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>keyring</name>
    <message>
        <source>the keyring did not answer within %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the keyring refused the request</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>maindlg</name>
    <message>
        <source>Can&apos;t initilze drawing layer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>Quorvel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>printreport</name>
    <message>
        <source>TAT report by test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TAT report by day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TAT distribution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TAT report by hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Range: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(not connected)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printed: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>report</name>
    <message>
        <source>Mean: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All tests</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Global TAT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pre ana TAT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chain TAT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of tests</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of tubes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Median TAT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>90th pct TAT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Within target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Δ Median</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Δ 90th pct</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Δ Within target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous period: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>By test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>By hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press GO for </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cumulative share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cumulative share, previous period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare with the previous period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>By day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distribution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hour of a row is the hour of stage 0 (dattat0)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>reportchart</name>
    <message>
        <source>Within target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Tests: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;br&gt;Median: %1&lt;br&gt;90th pct: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;br&gt;Within target: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;%2%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Global TAT (H:MM)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tests</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Median</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>90th pct</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Median, previous period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>90th pct, previous period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hour of stage 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> h, previous period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;br&gt;The %1 longest of %2 test codes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cumulative share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Tests: %2 (%3)&lt;br&gt;Cumulative share: %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Up to the end of %1&lt;/b&gt;&lt;br&gt;%2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cumulative share, previous period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Median and 90th percentile of the global TAT by day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>90th percentile of the global TAT by test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distribution of the global TAT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Median and 90th percentile of the global TAT by hour of stage 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the chart&apos;s file name must end in .png or .svg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the image could not be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the drawing could not be started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Table / Chart</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>reportcmd</name>
    <message>
        <source>--range replaces --from and --to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--range takes %1, not &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--from needs a date DD/MM/YYYY, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--to needs a date DD/MM/YYYY, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--from %1 is after --to %2: give the earlier date first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--by takes hour, test, day or distribution, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--chart needs a file name ending in .svg or .png, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the report did not complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>can&apos;t write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no memory for the alarm list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>resultgrid</name>
    <message>
        <source>Alarm time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Order</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tube</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stage - the stage the test waits for, or the step whose duration reached its threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Threshold - the one that stage is held against</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm time - when Quorvel first found the test late</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting - time since the test&apos;s last stage, for a test whose next stage has no time stamp yet</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>rowcache</name>
    <message>
        <source> changed while it was shown: it was read afresh. </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>rowcount</name>
    <message>
        <source> in selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> in range</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>schema</name>
    <message>
        <source>number of the finished test&apos;s record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>order (request) code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tube (sample) code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>test code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>time stamp of stage %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>duration from stage %1 to stage %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the test&apos;s own threshold for the duration from stage %1 to stage %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>screen_tables</name>
    <message>
        <source>Red: a duration or a wait at its threshold · Yellow codes: new since you last looked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quick range...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>screens</name>
    <message>
        <source>Records of %1:00 to %1:59</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Records of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Records of test code %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, longest global TAT first</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>selectdate</name>
    <message>
        <source>Select date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <source>The settings could not be saved to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password_store setting &quot;%1&quot; is unknown (use keyring or file): the keyring is used when one is running, else the settings file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password_store setting is keyring but no keyring is running: the password saved in the settings file is used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password could not be read from the keyring (%1): the password saved in the settings file is used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password was not saved: the password_store setting is keyring but no keyring is running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password was not saved to the keyring (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password could not be saved to the keyring (%1): it is saved, encrypted, in the settings file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>statement</name>
    <message>
        <source>another statement is running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the statement returned no rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>error %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>strings</name>
    <message>
        <source>An error occurred while accessing the database (%s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Void</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t connect (%s), please verify connection parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hreqtest (raw datas)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reqtest (raw data)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left click on column names to sort, right click to define threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date range report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarms list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection lost</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not completed: %s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%s is not a duration: it needs the form H:MM:SS.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sort was removed (%s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The duration filter was removed (%s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encrypted (%s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown tls setting &quot;%s&quot; (use preferred, required or verify)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server does not offer an encrypted connection, which the tls setting requires</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the CA file or folder &quot;%s&quot; of the tls_ca setting cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>server certificate checked against %s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the system&apos;s certificate authorities</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the timeout setting &quot;%s&quot; is not a number of seconds from 1 to 86400</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the connect_timeout setting &quot;%s&quot; is not a number of seconds from 1 to 86400</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server asked for the password in clear text over a connection that is not encrypted; it was not sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server did not answer for %s s (the timeout setting)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the keepalive setting &quot;%s&quot; is not a number of seconds from 0 (off) to 86400</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replica, %s s behind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replica, not replicating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the connection was not made within %s s (the connect_timeout setting)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown compress setting &quot;%s&quot; (use auto, on or off)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>threeshold</name>
    <message>
        <source>Define threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>waiting</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the database: %1 s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
