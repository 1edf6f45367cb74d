#!/usr/bin/env bash
# Regenerates every launcher picture in this folder from ImageMagick and the
# DejaVu fonts only. Run by hand; the results are committed.
#   needs: imagemagick (6.x "convert"), fonts-dejavu-core
set -euo pipefail

cd "$(dirname "$0")"

# /usr/local/bin may hold other tools named convert; use the real one.
IM=${IM:-/usr/bin/convert}
FONTDIR=${FONTDIR:-/usr/share/fonts/truetype/dejavu}
SANS_BOLD=$FONTDIR/DejaVuSans-Bold.ttf
SERIF_BOLD=$FONTDIR/DejaVuSerif-Bold.ttf

for f in "$SANS_BOLD" "$SERIF_BOLD"; do
  [[ -f $f ]] || { echo "missing font $f (apt-get install fonts-dejavu-core)" >&2; exit 1; }
done
[[ -x $IM ]] || { echo "missing $IM (apt-get install imagemagick)" >&2; exit 1; }

# One thread and no time stamps, so reruns give byte-identical files.
export MAGICK_THREAD_LIMIT=1
PNG_OUT=(-strip -define "png:exclude-chunks=date,time" -define png:compression-level=9)

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# Background is drawn stretched into a 635x480 window.
BG_W=1800
BG_H=1364
wx() { echo $(( $1 * BG_W / 635 )); }   # window x -> picture x
wy() { echo $(( $1 * BG_H / 480 )); }   # window y -> picture y

# ---------------------------------------------------------------- helpers

# rounded-rectangle alpha mask: out w h radius
round_mask() {
  "$IM" -size "$2x$3" xc:black -fill white \
    -draw "roundrectangle 0,0 $(( $2 - 1 )),$(( $3 - 1 )) $4,$4" "$1"
}

# cut a picture to a grey mask, keeping its own transparency: in mask out
apply_mask() {
  "$IM" "$1" -alpha set \( "$2" -alpha copy \) -compose dstin -composite "$3"
}

# vertical three-stop gradient: out w h top mid bottom
gradient3() {
  local h1=$(( $3 / 2 )) h2=$(( $3 - $3 / 2 ))
  "$IM" -size "$2x$h1" gradient:"$4-$5" -size "$2x$h2" gradient:"$5-$6" \
    -append "$1"
}

# largest point size <= start at which text fits in max_w: font text start max_w
fit_pointsize() {
  local p=$3 w
  while (( p > 8 )); do
    w=$("$IM" -font "$1" -pointsize "$p" label:"$2" -format %w info:)
    (( w <= $4 )) && break
    p=$(( p - 1 ))
  done
  echo "$p"
}

# jagged ridge as polygon points, closed along the bottom edge:
# seed base_y amplitude roughness  (midpoint displacement, fixed seed)
ridge_points() {
  awk -v seed="$1" -v base="$2" -v amp="$3" -v rough="$4" -v W="$BG_W" -v H="$BG_H" '
  BEGIN {
    srand(seed); n = 256
    y[0] = base + (rand() - 0.5) * amp; y[n] = base + (rand() - 0.5) * amp
    for (step = n; step > 1; step /= 2) {
      for (i = 0; i < n; i += step) {
        m = i + step / 2
        y[m] = (y[i] + y[i + step]) / 2 + (rand() - 0.5) * amp
      }
      amp *= rough
    }
    for (i = 0; i <= n; i++) printf "%.1f,%.1f ", i * W / n, y[i]
    printf "%d,%d 0,%d", W, H, H
  }'
}

# --------------------------------------------------------------- background

sky_layer() {
  # night sky fading to a violet horizon glow
  "$IM" -size "${BG_W}x260" gradient:'#040818-#0f1a48' \
        -size "${BG_W}x210" gradient:'#0f1a48-#33276e' \
        -size "${BG_W}x130" gradient:'#33276e-#6e4a8e' \
        -size "${BG_W}x764" gradient:'#6e4a8e-#120c24' \
        -append "$TMP/sky.png"
}

stars_layer() {
  # fixed-seed star field, denser and brighter towards the top
  local small big
  small=$(awk -v W="$BG_W" 'BEGIN { srand(7)
    for (i = 0; i < 420; i++) {
      x = rand() * W; y = rand() * rand() * 620; r = 0.7 + rand() * rand() * 2.2
      a = 0.35 + rand() * 0.65
      printf "fill rgba(235,235,255,%.2f) circle %.1f,%.1f %.1f,%.1f ", a, x, y, x + r, y
    } }')
  big=$(awk -v W="$BG_W" 'BEGIN { srand(11)
    for (i = 0; i < 26; i++) {
      x = rand() * W; y = rand() * rand() * 520; r = 3 + rand() * 3
      printf "fill rgba(220,225,255,0.9) circle %.1f,%.1f %.1f,%.1f ", x, y, x + r, y
    } }')
  # big stars get a soft halo under a crisp core
  "$IM" -size "${BG_W}x${BG_H}" xc:none -draw "$small" \
    \( -size "${BG_W}x${BG_H}" xc:none -draw "$big" -blur 0x5 \) -compose screen -composite \
    -draw "$big" -compose over "$TMP/stars.png"
}

moon_layer() {
  local cx=1380 cy=175
  "$IM" -size "${BG_W}x${BG_H}" xc:none \
    \( -size "${BG_W}x${BG_H}" xc:none -fill 'rgba(170,150,255,0.55)' \
       -draw "circle $cx,$cy $(( cx + 190 )),$cy" -blur 0x70 \) -composite \
    \( -size "${BG_W}x${BG_H}" xc:none -fill 'rgba(240,232,255,0.75)' \
       -draw "circle $cx,$cy $(( cx + 104 )),$cy" -blur 0x20 \) -composite \
    -fill '#fbf8ff' -draw "circle $cx,$cy $(( cx + 78 )),$cy" \
    -fill 'rgba(170,160,215,0.22)' \
      -draw "circle $(( cx - 25 )),$(( cy - 18 )) $(( cx - 7 )),$(( cy - 18 ))" \
      -draw "circle $(( cx + 28 )),$(( cy + 22 )) $(( cx + 40 )),$(( cy + 22 ))" \
      -draw "circle $(( cx + 8 )),$(( cy - 40 )) $(( cx + 16 )),$(( cy - 40 ))" \
    "$TMP/moon.png"
}

rays_layer() {
  # soft beams fanning out from behind the moon
  local cx=1380 cy=175 d="" a
  for a in 105 122 140 158 176 200 222; do
    d+=$(awk -v cx=$cx -v cy=$cy -v a="$a" 'BEGIN {
      p = 3.14159265 / 180; L = 1900; s = 4
      printf "polygon %d,%d %.0f,%.0f %.0f,%.0f ", cx, cy,
        cx + L * cos((a - s) * p), cy + L * sin((a - s) * p),
        cx + L * cos((a + s) * p), cy + L * sin((a + s) * p) }')
  done
  "$IM" -size "${BG_W}x${BG_H}" xc:none -fill 'rgba(200,180,255,0.11)' -draw "$d" \
    -blur 0x25 "$TMP/rays.png"
}

castle_layer() {
  # silhouette in local units with the ground at y=380; shifted down 70
  # so the flag poles (negative y) fit on the canvas
  local c='#07060f' w='#ffc35a' s
  s="fill $c"
  s+=" rectangle 20,270 400,380"                                  # curtain wall
  s+=" rectangle 150,95 270,380"                                  # keep
  s+=" rectangle 190,40 230,110 polygon 182,42 210,-30 238,42"    # spire
  s+=" rectangle 55,160 115,380 polygon 47,162 85,70 123,162"     # left tower
  s+=" rectangle 300,135 360,380 polygon 292,137 330,45 368,137"  # right tower
  local x
  for x in 20 44 68 116 140 280 304 372 384; do s+=" rectangle $x,256 $(( x + 14 )),272"; done
  for x in 150 170 190 230 250; do s+=" rectangle $x,82 $(( x + 12 )),96"; done
  s+=" stroke $c stroke-width 3 line 210,-30 210,-62 line 85,70 85,42 line 330,45 330,16"
  s+=" stroke none polygon 211,-62 240,-54 211,-46 polygon 86,42 108,48 86,54 polygon 331,16 356,23 331,30"
  local lights="fill $w"
  lights+=" roundrectangle 203,130 217,158 6,6 roundrectangle 170,200 182,222 5,5 roundrectangle 238,200 250,222 5,5"
  lights+=" roundrectangle 80,200 90,216 4,4 roundrectangle 325,170 335,186 4,4 roundrectangle 325,240 335,256 4,4"
  lights+=" roundrectangle 200,300 220,330 8,8"
  "$IM" -size 420x460 xc:none -draw "translate 0,70 $s" \
    \( -size 420x460 xc:none -draw "translate 0,70 $lights" -blur 0x6 \) -compose screen -composite \
    -compose over -draw "translate 0,70 $lights" "$TMP/castle.png"
}

nebula_layer() {
  # faint coloured haze: blown-up fixed-seed noise used as opacity
  local seed colour pair
  "$IM" -size "${BG_W}x${BG_H}" xc:none "$TMP/nebula.png"
  for pair in "4:#8a4ad0" "8:#3a6ad8"; do
    seed=${pair%%:*}; colour=${pair#*:}
    "$IM" -seed "$seed" -size 48x36 xc: +noise Random -channel R -separate +channel \
      -blur 0x2.5 -auto-level -resize "${BG_W}x${BG_H}!" -level 30%,100% \
      \( -size "${BG_W}x${BG_H}" gradient:'#ffffff-#000000' -level 0,70% \) -compose multiply -composite \
      -evaluate multiply 0.6 "$TMP/nebula_mask.png"
    "$IM" -size "${BG_W}x${BG_H}" xc:"$colour" \( "$TMP/nebula_mask.png" \) \
      -alpha off -compose copyopacity -composite "$TMP/nebula_part.png"
    "$IM" "$TMP/nebula.png" "$TMP/nebula_part.png" -compose over -composite "$TMP/nebula.png"
  done
}

lake_layer() {
  # still water under the hills; shows faintly through the panel
  local top=600 ripples
  ripples=$(awk -v top=$top 'BEGIN { srand(21)
    for (y = top + 6; y < top + 420; y += 7 + rand() * 6) {
      k = (y - top) / 420; w = 40 + k * 160 + rand() * 40; a = 0.55 * (1 - k)
      x = 1380 + (rand() - 0.5) * (20 + k * 60)
      printf "fill rgba(235,225,255,%.2f) rectangle %.0f,%.0f %.0f,%.0f ", a, x - w / 2, y, x + w / 2, y + 2
    } }')
  "$IM" -size "${BG_W}x$(( BG_H - top ))" gradient:'#2a1f52-#05040c' \
    -fill 'rgba(200,170,255,0.18)' -draw "rectangle 0,0 $BG_W,3" \
    \( -size "${BG_W}x$(( BG_H - top ))" xc:none -draw "translate 0,-$top $ripples" -blur 0x2 \) -compose screen -composite \
    "$TMP/lake.png"
}

mountains_layer() {
  local far mid near
  far=$(ridge_points 2 330 440 0.52)
  mid=$(ridge_points 5 420 380 0.55)
  near=$(ridge_points 9 520 260 0.55)
  "$IM" -size "${BG_W}x${BG_H}" xc:none \
    -fill '#7a68b8' -draw "translate 0,-4 polygon $far" -fill '#3b2d6e' -draw "polygon $far" \
    \( -size "${BG_W}x${BG_H}" xc:none -fill 'rgba(190,160,230,0.22)' \
       -draw "rectangle 0,380 $BG_W,450" -blur 0x40 \) -composite \
    -fill '#4a3c82' -draw "translate 0,-3 polygon $mid" -fill '#1e1740' -draw "polygon $mid" \
    \( -size "${BG_W}x${BG_H}" xc:none -fill 'rgba(170,140,220,0.2)' \
       -draw "rectangle 0,480 $BG_W,540" -blur 0x35 \) -composite \
    -fill '#2a2250' -draw "translate 0,-2 polygon $near" -fill '#0b0918' -draw "polygon $near" \
    "$TMP/lake.png" -geometry +0+600 -composite \
    -fill '#0b0918' -draw "ellipse 1440,575 320,120 180,360" \
    \( "$TMP/castle.png" -resize 88% \) -geometry +1255+100 -composite \
    "$TMP/mountains.png"
}

vignette_layer() {
  "$IM" -size "${BG_W}x${BG_H}" radial-gradient:'rgba(0,0,0,0)-rgba(0,0,0,0.6)' \
    -resize "${BG_W}x${BG_H}!" "$TMP/vignette.png"
}

panel_layer() {
  # darker glassy band behind status texts, progress bars and buttons
  local x0 y0 x1 y1 pw ph
  x0=$(wx 12); y0=$(wy 193); x1=$(wx 623); y1=$(wy 472)
  pw=$(( x1 - x0 )); ph=$(( y1 - y0 ))
  gradient3 "$TMP/panel_fill.png" "$pw" "$ph" 'rgba(24,20,52,0.66)' 'rgba(10,9,26,0.74)' 'rgba(4,4,12,0.84)'
  round_mask "$TMP/panel_mask.png" "$pw" "$ph" 30
  apply_mask "$TMP/panel_fill.png" "$TMP/panel_mask.png" "$TMP/panel_body.png"
  local sep_y l r
  sep_y=$(wy 348); l=$(wx 40); r=$(wx 595)
  "$IM" -size "${BG_W}x${BG_H}" xc:none \
    \( -size "${BG_W}x${BG_H}" xc:none -fill 'rgba(0,0,0,0.7)' \
       -draw "roundrectangle $x0,$(( y0 + 10 )) $x1,$(( y1 + 14 )) 30,30" -blur 0x18 \) -composite \
    "$TMP/panel_body.png" -geometry "+$x0+$y0" -composite \
    -fill none -stroke 'rgba(214,172,92,0.75)' -strokewidth 4 \
      -draw "roundrectangle $x0,$y0 $(( x1 - 1 )),$(( y1 - 1 )) 30,30" \
    -stroke 'rgba(255,255,255,0.10)' -strokewidth 2 \
      -draw "roundrectangle $(( x0 + 8 )),$(( y0 + 8 )) $(( x1 - 9 )),$(( y1 - 9 )) 23,23" \
    \( -size "4x$(( (r - l) / 2 ))" gradient:'rgba(214,172,92,0.85)-rgba(214,172,92,0)' -rotate 90 \
       \( +clone -flop \) +append \) -geometry "+$l+$sep_y" -composite \
    "$TMP/panel.png"
}

frame_layer() {
  # thin gilded edge for the borderless window
  "$IM" -size "${BG_W}x${BG_H}" xc:none -fill none \
    -stroke '#05040c' -strokewidth 10 -draw "rectangle 4,4 $(( BG_W - 5 )),$(( BG_H - 5 ))" \
    -stroke 'rgba(214,172,92,0.8)' -strokewidth 3 -draw "rectangle 11,11 $(( BG_W - 12 )),$(( BG_H - 12 ))" \
    -stroke 'rgba(214,172,92,0.25)' -strokewidth 2 -draw "rectangle 18,18 $(( BG_W - 19 )),$(( BG_H - 19 ))" \
    "$TMP/frame.png"
}

make_background() {
  sky_layer; nebula_layer; stars_layer; moon_layer; rays_layer; castle_layer
  lake_layer; mountains_layer; vignette_layer; panel_layer; frame_layer
  "$IM" "$TMP/sky.png" \
    "$TMP/nebula.png" -compose screen -composite \
    "$TMP/stars.png" -compose over -composite \
    "$TMP/rays.png" -compose screen -composite \
    "$TMP/moon.png" -compose over -composite \
    "$TMP/mountains.png" -composite \
    "$TMP/vignette.png" -composite \
    "$TMP/panel.png" -composite \
    "$TMP/frame.png" -composite \
    -alpha set -depth 8 "${PNG_OUT[@]}" PNG32:background.png
}

# ------------------------------------------------------------------ buttons

# button face: out caption top mid bottom border trim glow outline
make_button() {
  local out=$1 text=$2 top=$3 mid=$4 bot=$5 border=$6 trim=$7 glow=$8 outline=$9
  local W=387 H=111 x0=8 y0=8 bw=371 bh=95 r=22 p
  gradient3 "$TMP/b_fill.png" $bw $bh "$top" "$mid" "$bot"
  round_mask "$TMP/b_mask.png" $bw $bh $r
  # glass shine over the upper half
  "$IM" -size $(( bw - 12 ))x$(( bh / 2 - 4 )) gradient:'rgba(255,255,255,0.42)-rgba(255,255,255,0.02)' \
    "$TMP/b_shine_fill.png"
  "$IM" -size $(( bw - 12 ))x$(( bh / 2 - 4 )) xc:black -fill white \
    -draw "roundrectangle 0,0 $(( bw - 13 )),$bh $(( r - 6 )),$(( r - 6 ))" "$TMP/b_shine_mask.png"
  apply_mask "$TMP/b_shine_fill.png" "$TMP/b_shine_mask.png" "$TMP/b_shine.png"
  "$IM" "$TMP/b_fill.png" "$TMP/b_shine.png" -geometry +6+6 -composite "$TMP/b_lit.png"
  apply_mask "$TMP/b_lit.png" "$TMP/b_mask.png" "$TMP/b_body.png"
  p=$(fit_pointsize "$SANS_BOLD" "$text" 40 318)
  "$IM" -size ${W}x${H} xc:none \
    \( -size ${W}x${H} xc:none -fill "$glow" \
       -draw "roundrectangle 5,5 $(( W - 6 )),$(( H - 6 )) $(( r + 3 )),$(( r + 3 ))" -blur 0x4 \) -composite \
    "$TMP/b_body.png" -geometry +$x0+$y0 -composite \
    -fill none -stroke "$border" -strokewidth 5 \
      -draw "roundrectangle $(( x0 + 1 )),$(( y0 + 1 )) $(( x0 + bw - 2 )),$(( y0 + bh - 2 )) $r,$r" \
    -stroke "$trim" -strokewidth 2.5 \
      -draw "roundrectangle $(( x0 + 5 )),$(( y0 + 5 )) $(( x0 + bw - 6 )),$(( y0 + bh - 6 )) $(( r - 4 )),$(( r - 4 ))" \
    \( -size ${W}x${H} xc:none -font "$SANS_BOLD" -pointsize "$p" -gravity center \
       -fill 'rgba(0,0,0,0.85)' -stroke 'rgba(0,0,0,0.85)' -strokewidth 7 -annotate +1+5 "$text" \
       -blur 0x3 \) -composite \
    -font "$SANS_BOLD" -pointsize "$p" -gravity center \
    -stroke "$outline" -strokewidth 6 -annotate +0+2 "$text" \
    -stroke none -fill '#fffaea' -annotate +0+2 "$text" \
    -depth 8 "${PNG_OUT[@]}" PNG32:"$out"
}

GOLD_TRIM='rgba(236,196,110,0.95)'

make_buttons() {
  # the main action is gold; the rest share the gilded trim of the panel
  #           file               caption              top       mid       bottom    border    trim                    glow                    outline
  make_button btn_enter_game.png "Vào Game"           '#ffe9a0' '#f2a124' '#9c4a02' '#4a1f00' 'rgba(255,248,210,0.9)' 'rgba(255,176,40,0.95)' '#4a1e00'
  make_button btn_reupdate.png   "Cập nhật lại"       '#5f8fe0' '#28479e' '#101d52' '#070c24' "$GOLD_TRIM" 'rgba(80,130,255,0.45)' '#060c26'
  make_button btn_config.png     "Cấu hình"           '#5f8fe0' '#28479e' '#101d52' '#070c24' "$GOLD_TRIM" 'rgba(80,130,255,0.45)' '#060c26'
  make_button btn_donate.png     "Ủng hộ"             '#f0746a' '#b3262c' '#560a12' '#240307' "$GOLD_TRIM" 'rgba(255,70,70,0.45)'  '#2a0308'
  make_button btn_home.png       "Trang chủ"          '#9c7fe6' '#5a36b0' '#28125e' '#10072a' "$GOLD_TRIM" 'rgba(150,100,255,0.45)' '#12062e'
  make_button btn_register.png   "Đăng ký"            '#5fcf9a' '#1d8a5a' '#0a442c' '#031c12' "$GOLD_TRIM" 'rgba(60,220,140,0.4)'  '#031e13'
  make_button btn_facebook.png   "Cộng đồng"          '#7e9be0' '#3b5fb0' '#18306e' '#0a1534' "$GOLD_TRIM" 'rgba(100,140,240,0.45)' '#0a1430'
  make_button btn_group.png      "Sửa lệch màn hình"  '#5fc0d0' '#1e7f95' '#0b3d4c' '#041a22' "$GOLD_TRIM" 'rgba(60,200,230,0.4)'  '#03202a'
}

# ------------------------------------------------------------- small parts

make_version_plate() {
  # parchment plate; the program writes the version text over it
  local W=110 H=22
  gradient3 "$TMP/p_fill.png" $W $H '#fbefc9' '#ecd39a' '#c9a35a'
  round_mask "$TMP/p_mask.png" $W $H 7
  apply_mask "$TMP/p_fill.png" "$TMP/p_mask.png" "$TMP/p_body.png"
  "$IM" "$TMP/p_body.png" -fill none -stroke '#7a5520' -strokewidth 1 -draw "roundrectangle 0.5,0.5 $(( W - 1 )).5,$(( H - 1 )).5 7,7" \
    -stroke 'rgba(255,255,255,0.6)' -draw "roundrectangle 1.5,1.5 $(( W - 2 )).5,$(( H - 2 )).5 6,6" \
    -depth 8 "${PNG_OUT[@]}" PNG32:version_plate.png
}

make_close() {
  # drawn 3x larger then reduced for smooth edges
  local S=228 c=114
  "$IM" -size ${S}x${S} radial-gradient:'#e8584a-#5a0c0c' "$TMP/c_fill.png"
  "$IM" -size ${S}x${S} xc:black -fill white -draw "circle $c,$c $c,6" "$TMP/c_mask.png"
  apply_mask "$TMP/c_fill.png" "$TMP/c_mask.png" "$TMP/c_disc.png"
  "$IM" "$TMP/c_disc.png" \
    -stroke none -fill 'rgba(255,255,255,0.22)' -draw "ellipse $c,72 64,34 0,360" \
    -fill none -stroke '#2a0404' -strokewidth 12 -draw "circle $c,$c $c,10" \
    -stroke '#e0b868' -strokewidth 9 -draw "circle $c,$c $c,18" \
    -stroke 'rgba(0,0,0,0.55)' -strokewidth 26 -draw "line 84,90 152,158 line 152,90 84,158" \
    -stroke '#fff6e6' -strokewidth 20 -draw "line 80,80 148,148 line 148,80 80,148" \
    -resize 76x76 -depth 8 "${PNG_OUT[@]}" PNG32:close.png
}

# shield outline in a 1000x1000 box
SHIELD_PATH="M 500,40 L 880,150 L 880,470 C 880,700 700,860 500,960 C 300,860 120,700 120,470 L 120,150 Z"

# inset copy of the shield: scale about the centre
shield_path() { echo "translate 500,500 scale $1,$1 translate -500,-500 path '$SHIELD_PATH'"; }

# emblem body (gold-rimmed blue shield) 1000x1000: out glow_opacity
emblem_body() {
  "$IM" -size 1000x1000 xc:none \
    \( -size 1000x1000 xc:none -fill "rgba(255,190,80,$2)" -draw "$(shield_path 1.02)" -blur 0x18 \) -composite \
    -fill '#3a2408' -draw "$(shield_path 1.0)" \
    \( -size 1000x1000 gradient:'#fff0b8-#a26a12' \
       \( -size 1000x1000 xc:black -fill white -draw "$(shield_path 0.97)" \) \
       -alpha off -compose copyopacity -composite \) -compose over -composite \
    -fill '#3a2408' -draw "$(shield_path 0.87)" \
    \( -size 1000x1000 gradient:'#3d5fc6-#0c1340' \
       \( -size 1000x1000 xc:black -fill white -draw "$(shield_path 0.85)" \) \
       -alpha off -compose copyopacity -composite \) -compose over -composite \
    "$1"
}

make_logo() {
  local star
  star="polygon 500,150 528,300 640,215 560,330 700,360 560,390 640,505 528,420 500,570 472,420 360,505 440,390 300,360 440,330 360,215 472,300"
  emblem_body "$TMP/emblem.png" 0.8
  "$IM" "$TMP/emblem.png" \
    \( -size 1000x1000 xc:none -fill 'rgba(255,225,150,0.9)' -draw "$star" -blur 0x22 \) -composite \
    -fill '#fff3c8' -stroke '#8a5a10' -strokewidth 4 -draw "$star" \
    -stroke none -fill 'rgba(255,255,255,0.10)' -draw "translate 500,500 scale 0.85,0.85 translate -500,-500 polygon 120,150 500,40 880,150 880,420 120,420" \
    "$TMP/logo_base.png"
  # ribbon across the shield carrying the name
  local rib="polygon 40,560 140,560 140,700 40,700 80,630 polygon 960,560 860,560 860,700 960,700 920,630"
  local band="polygon 110,530 890,530 890,690 110,690"
  "$IM" "$TMP/logo_base.png" \
    \( -size 1000x1000 xc:none -fill 'rgba(0,0,0,0.6)' -draw "$band" -blur 0x14 \) -composite \
    -fill '#6a0f14' -stroke '#2a0406' -strokewidth 6 -draw "$rib" \
    -fill '#b3222a' -draw "$band" \
    -stroke '#f0c878' -strokewidth 6 -fill none -draw "polyline 118,548 882,548 polyline 118,672 882,672" \
    -stroke none -font "$SERIF_BOLD" -pointsize 190 -gravity center \
    -fill '#2a0406' -annotate +0+116 'Velmira' \
    -fill '#fff3c8' -stroke '#3a0608' -strokewidth 4 -annotate +0+108 'Velmira' \
    -resize 265x265 -depth 8 "${PNG_OUT[@]}" PNG32:logo.png
}

make_icon() {
  # same shield with a big V so it still reads at 16 px; no halo, cropped
  # tight, since small sizes have no pixels to spare
  emblem_body "$TMP/emblem.png" 0
  "$IM" "$TMP/emblem.png" \
    -font "$SERIF_BOLD" -pointsize 640 -gravity center \
    -fill 'rgba(0,0,0,0.6)' -annotate +10+0 'V' \
    -fill '#ffe9a8' -stroke '#5a3608' -strokewidth 14 -annotate +0-14 'V' \
    -gravity northwest -crop 940x940+30+30 +repage -resize 256x256 -depth 8 "${PNG_OUT[@]}" "$TMP/icon256.png"
  "$IM" "$TMP/icon256.png" -define icon:auto-resize=256,48,32,24,16 -strip app.ico
}

# all parts, or only those named: ./make_assets.sh logo close
ALL=(background buttons version_plate close logo icon)
for part in "${@:-${ALL[@]}}"; do
  declare -F "make_$part" >/dev/null || { echo "unknown part: $part (${ALL[*]})" >&2; exit 2; }
  "make_$part"
done
echo "assets written to $(pwd)"
