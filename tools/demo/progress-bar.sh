# Reading the progress box's bar from a picture of it, for the demo and the Windows road (sourced
# by both). The colours are update-host's built-in look (fill #8372FF, groove #454649). The bar's
# groove runs from x 35 to 494 of the window (5-pixel margin, 30-pixel inset) with its middle on
# row 103; the fill covers the share downloaded, which is the percentage the line above it shows.

# Prints the percentage the bar of the picture $1 shows, or nothing when no bar is there.
bar_percent() {
    convert "$1" -crop 460x1+35+103 +repage -depth 8 txt:- | awk '
        function near(c, R, G, B) { return (c[1] - R) ^ 2 + (c[2] - G) ^ 2 + (c[3] - B) ^ 2 < 900 }
        NR > 1 {
            gsub(/[()]/, "", $2)
            split($2, c, ",")
            if (near(c, 131, 114, 255)) fill++
            else if (near(c, 69, 70, 73)) groove++
        }
        END { if (fill + groove >= 440) print int(100 * fill / (fill + groove)) }'
}
