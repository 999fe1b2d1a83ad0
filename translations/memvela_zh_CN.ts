<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>memvela::CommandLine</name>
    <message>
        <source>Usage: memvela [options]</source>
        <translation>用法：memvela [选项]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>选项：</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>没有“%1”这个选项。</translation>
    </message>
    <message>
        <source> Did you mean &apos;%1&apos;?</source>
        <translation>是不是想用“%1”？</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>“%1”后面缺少值。</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>“%1”不带值。</translation>
    </message>
    <message>
        <source>Memvela keeps birthdays, memorial days, festivals and count-up days, in the Gregorian or the Chinese lunar calendar, and counts the days to each.</source>
        <translation>Memvela 记下生日、纪念日、节日和正数日（公历或农历），并算出离每一天还有多少天。</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>显示这份帮助后退出。</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>显示版本号后退出。</translation>
    </message>
    <message>
        <source>Keep the entries in FILE instead of the usual place (数据.txt beside the program when it exists there, otherwise in the per-user data folder).</source>
        <translation>把项目保存在 FILE 中，而不是通常的位置（程序旁边已有的 数据.txt，否则是用户的数据文件夹）。</translation>
    </message>
    <message>
        <source>Run &apos;memvela --help&apos; for usage.</source>
        <translation>请运行 memvela --help 查看用法。</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>多余的参数“%1”。</translation>
    </message>
    <message>
        <source>The value of &apos;--data&apos; is empty.</source>
        <translation>--data 的值是空的。</translation>
    </message>
    <message>
        <source>Print the list, column 1 and column 2 separated by a tab, and exit.</source>
        <translation>输出列表（第 1 列和第 2 列之间是制表符）后退出。</translation>
    </message>
    <message>
        <source>With --list: the view, 0-4 as in the window&apos;s filter (default 0).</source>
        <translation>与 --list 一起用：视图，0-4，与窗口右上角的分类相同（默认 0）。</translation>
    </message>
    <message>
        <source>With --list: only rows whose day count is at most N.</source>
        <translation>与 --list 一起用：只输出天数不超过 N 的行。</translation>
    </message>
    <message>
        <source>Write the entries as an iCalendar file (&quot;-&quot;: standard output).</source>
        <translation>把项目写成 iCalendar 文件（“-”：标准输出）。</translation>
    </message>
    <message>
        <source>With --export-ics: years of lunar dates to write (default 10).</source>
        <translation>与 --export-ics 一起用：农历日期写出的年数（默认 10）。</translation>
    </message>
    <message>
        <source>Write the entries as a CSV table (&quot;-&quot;: standard output).</source>
        <translation>把项目写成 CSV 表格（“-”：标准输出）。</translation>
    </message>
    <message>
        <source>Add the entries of a CSV table; a table with a bad row adds nothing.</source>
        <translation>添加 CSV 表格中的项目；表格中只要有一行出错，就一项也不添加。</translation>
    </message>
    <message>
        <source>Add the birthdays and anniversaries of vCard contacts.</source>
        <translation>添加 vCard 联系人的生日和纪念日。</translation>
    </message>
    <message>
        <source>Publish the entries to the CalDAV calendar at URL once, and exit.</source>
        <translation>把列表发布到 URL 处的 CalDAV 日历一次，然后退出。</translation>
    </message>
    <message>
        <source>With --publish-caldav: the user name (default: the one in the settings).</source>
        <translation>与 --publish-caldav 一起用：用户名（默认用设置里的）。</translation>
    </message>
    <message>
        <source>With --publish-caldav: read the password from standard input instead of the desktop&apos;s password store.</source>
        <translation>与 --publish-caldav 一起用：从标准输入读密码，不用系统的密码库。</translation>
    </message>
    <message>
        <source>--publish-caldav goes alone, without --list, an export or an import.</source>
        <translation>--publish-caldav 只能单独用，不能与 --list、导出或导入一起用。</translation>
    </message>
    <message>
        <source>--user and --password-stdin go with --publish-caldav.</source>
        <translation>--user 和 --password-stdin 只能与 --publish-caldav 一起用。</translation>
    </message>
    <message>
        <source>The value of &apos;--publish-caldav&apos; is empty.</source>
        <translation>--publish-caldav 的值是空的。</translation>
    </message>
    <message>
        <source>Give only one of --list, --export-ics, --export-csv, --import-csv, --import-vcf.</source>
        <translation>--list、--export-ics、--export-csv、--import-csv 和 --import-vcf 只能用一个。</translation>
    </message>
    <message>
        <source>--view and --days go with --list.</source>
        <translation>--view 和 --days 只能与 --list 一起用。</translation>
    </message>
    <message>
        <source>--years goes with --export-ics.</source>
        <translation>--years 只能与 --export-ics 一起用。</translation>
    </message>
    <message>
        <source>The file name is empty.</source>
        <translation>文件名是空的。</translation>
    </message>
    <message>
        <source>--view takes a number from 0 to 4.</source>
        <translation>--view 的值应是 0 到 4 的数字。</translation>
    </message>
    <message>
        <source>--days takes a number of 0 or more.</source>
        <translation>--days 的值应是 0 或更大的数字。</translation>
    </message>
    <message>
        <source>--years takes a number from 1 to 1000.</source>
        <translation>--years 的值应是 1 到 1000 的数字。</translation>
    </message>
</context>
</TS>
