# One chart like the renderer's day curve, 792 x 632 PNG with pngcairo: three
# days of plant power and irradiation over a grid, two value axes, a title.
# gnuplot -e "outfile='chart.png'" chart.gnuplot
set terminal pngcairo size 792,632 font "Liberation Sans,10"
set output outfile
set title "Gesamtleistung / Globalstrahlung" font ",14"
set xlabel "Uhrzeit"
set ylabel "[W]"
set y2label "[W/qm]"
set grid xtics ytics
set xrange [0:432]
set yrange [0:12000]
set y2range [0:1200]
set ytics 1000 nomirror
set y2tics 100
set samples 432
m(x) = x - 144 * floor(x / 144)
p(x) = (m(x) >= 48 && m(x) < 120) ? 7000 * sin(pi * (m(x) - 48) / 72) : 0
plot '+' using 1:(p($1)) with lines lw 2 lc rgb "#00ff00" title "Gesamtleistung", \
     '+' using 1:(p($1) / 7.5) axes x1y2 with lines lw 2 lc rgb "#ffff00" title "Globalstrahlung"
